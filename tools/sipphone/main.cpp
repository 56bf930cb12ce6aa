// sipphone: register, call, answer, hold, DTMF and hang up from the command line, printing
// every SIP event. Example:
//   sipphone --server 127.0.0.1:15060 --listen 127.0.0.1:15070 --user alice --password alicepw
//            --script "register; wait e_reg_ok 5000; call bob; wait e_call_connected 10000; hangup; quit"
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "tools/sipphone/SipPhoneDriver.h"

namespace {

// Writes the usage text to stderr; each caller then ends with status 64, which happens for an
// unknown option, an option missing its value, or a missing --user.
void Usage() {
    std::cerr
        << "usage: sipphone --server IP:PORT --user NAME [--password PW] [--listen IP:PORT]\n"
           "                [--domain D] [--t1 MS] [--expires S] [--rtp-port N] [--auto-answer]\n"
           "                [--registered] [--log FILE] [--script \"cmd; cmd; ...\"]\n"
           "commands: register | deregister | call NUMBER | answer [LINE] | hangup [CODE [LINE]] |\n"
           "          reject [CODE] | hold | resume | forward NUMBER | dtmf DIGIT | info | keepalive |\n"
           "          wait EVENT [MS [CODE]] | sleep MS | state | quit\n"
           "The password may also come from SIPPHONE_PASSWORD.\n";
}

}  // namespace

int main(int argc, char** argv) {
    SipPhoneOptions o;
    std::string script;
    // The environment gives only a starting value: a --password option later on the command line
    // overwrites it.
    if (const char* pw = std::getenv("SIPPHONE_PASSWORD")) {
        o.password = pw;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // next takes the following argument as the current option's value, and advances i past it;
        // when no argument is left it prints usage and exits the whole process with 64 from inside
        // the lambda.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(64);
            }
            return argv[++i];
        };
        if (a == "--server") {
            o.server = next();
        } else if (a == "--listen") {
            o.listen = next();
        } else if (a == "--user") {
            o.user = next();
        } else if (a == "--password") {
            o.password = next();
        } else if (a == "--domain") {
            o.domain = next();
        } else if (a == "--t1") {
            // atoi gives 0 for text that is not a number, and no error is reported, so "--t1 abc"
            // silently sets t1 to 0.
            o.t1 = std::atoi(next().c_str());
        } else if (a == "--expires") {
            o.expires = std::atoi(next().c_str());
        } else if (a == "--rtp-port") {
            o.rtpPort = std::atoi(next().c_str());
        } else if (a == "--auto-answer") {
            o.autoAnswer = true;
        } else if (a == "--registered") {
            o.registered = true;
        } else if (a == "--log") {
            // The log is opened while parsing, before the driver is built, so start-up events can
            // already be logged.
            OpenTalkLog(next());
        } else if (a == "--script") {
            script = next();
        } else {
            Usage();
            return 64;
        }
    }
    if (o.user.empty()) {
        Usage();
        return 64;
    }
    SipPhoneDriver driver(o, std::cout);
    std::string error;
    if (!driver.Start(error)) {
        std::cerr << "sipphone: " << error << "\n";
        return 1;
    }
    if (!script.empty()) {
        size_t pos = 0;
        // The pieces between ";" go to Execute in order. For "a;b" (size 3): end=1 runs "a" and
        // pos=2; find fails, so end=3 runs "b" and pos=4 stops the loop. A trailing ";" as in "a;"
        // leaves pos=2 equal to the size, so one empty command is passed on.
        while (pos <= script.size()) {
            auto end = script.find(';', pos);
            if (end == std::string::npos) {
                end = script.size();
            }
            // A false result stops the script at once, and the rest is skipped.
            if (!driver.Execute(script.substr(pos, end - pos))) {
                return driver.ExitCode();
            }
            pos = end + 1;
        }
        // In script mode stdin is never read.
        return driver.ExitCode();
    }
    std::string line;
    // Interactive mode runs one line per command until end of input or a false result from
    // Execute.
    while (std::getline(std::cin, line)) {
        if (!driver.Execute(line)) {
            break;
        }
    }
    return driver.ExitCode();
}
