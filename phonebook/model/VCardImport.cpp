// vCard reading over libvformat, and the two address-book imports.
#include "phonebook/model/VCardImport.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vf_iface.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "Common/TextConversion.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "platform/AtomicFile.h"

// Present only in sanitizer builds: what a sanitizer calls when it reports an error and ends the
// process (a fuzzer writes its crash file from there).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// libvformat keeps its search state in globals: one reader at a time.
std::mutex& VformatLock() {
    static std::mutex lock;
    return lock;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A value in the property's CHARSET (UTF-8 when none is named) as UTF-8.
std::string ToUtf8(const char* value, const char* charset) {
    if (!value) {
        return {};
    }
    const std::string text(value);
    if (!charset || Upper(charset) == "UTF-8" || Upper(charset) == "US-ASCII") {
        return IsValidUtf8(text) ? text : GbkToUtf8Lenient(text);
    }
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return GbkToUtf8Lenient(text);
    }
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) {
        return GbkToUtf8Lenient(text);
    }
    out.resize(out.size() - outLeft);
    return out;
}

// The value strings of a property (components split at ";"), joined by `separator`.
std::string Value(VF_PROP_T* prop, const char* separator) {
    const char* charset = vf_find_charset(prop);
    std::string joined;
    for (uint32_t i = 0;; ++i) {
        const char* part = vf_get_prop_value_string(prop, i);
        if (!part) {
            break;
        }
        const std::string text = ToUtf8(part, charset);
        if (text.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += separator;
        }
        joined += text;
    }
    return joined;
}

// The TEL kinds of a property name such as "TEL;CELL", "TEL;TYPE=WORK,VOICE" or
// "TEL;VALUE=uri;TYPE=\"voice,cell\"".
struct TelKinds {
    bool cell = false, home = false, work = false;
};

TelKinds KindsOf(const std::string& propertyName) {
    TelKinds kinds;
    std::string name = Upper(propertyName);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    std::size_t start = name.find(';');
    while (start != std::string::npos) {
        const std::size_t end = name.find(';', start + 1);
        std::string param =
            name.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        const std::size_t eq = param.find('=');
        if (eq != std::string::npos) {
            if (param.substr(0, eq) != "TYPE") {
                start = end;
                continue;
            }
            param = param.substr(eq + 1);
        }
        std::size_t from = 0;
        while (from <= param.size()) {
            const std::size_t comma = param.find(',', from);
            const std::string token =
                param.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            kinds.cell |= token == "CELL";
            kinds.home |= token == "HOME";
            kinds.work |= token == "WORK";
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        start = end;
    }
    return kinds;
}

std::string PropertyName(VF_PROP_T* prop) {
    char buffer[512] = {};
    vf_get_prop_name(prop, buffer, sizeof buffer - 1);
    return buffer;
}

VCardContact ReadCard(VF_OBJECT_T* card) {
    VCardContact contact;
    std::string family, given;
    VF_PROP_T* prop = nullptr;
    if (!vf_get_property(&prop, card, VFGP_FIND, nullptr, "*", nullptr)) {
        return contact;
    }
    do {
        const std::string name = PropertyName(prop);
        const std::string key = Upper(name.substr(0, name.find(';')));
        if (key == "FN") {
            contact.name = Value(prop, " ");
        } else if (key == "N") {
            family = ToUtf8(vf_get_prop_value_string(prop, 0), vf_find_charset(prop));
            given = ToUtf8(vf_get_prop_value_string(prop, 1), vf_find_charset(prop));
        } else if (key == "EMAIL" && contact.email.empty()) {
            contact.email = Value(prop, "");
        } else if (key == "TEL") {
            std::string number = Value(prop, "");
            if (number.rfind("tel:", 0) == 0) {
                number = number.substr(4);
            }
            const TelKinds kinds = KindsOf(name);
            if (kinds.cell && contact.mobile.empty()) {
                contact.mobile = number;
            }
            if (kinds.home && contact.home.empty()) {
                contact.home = number;
            }
            if (kinds.work && contact.business.empty()) {
                contact.business = number;
            }
        }
    } while (vf_get_next_property(&prop));
    if (contact.name.empty()) {
        const std::string both = family + given;
        const bool ascii = std::all_of(both.begin(), both.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        contact.name = family.empty() || given.empty() ? family + given
                       : ascii                         ? given + " " + family
                                                       : family + given;
    }
    return contact;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// A content line as the grammar has it: an optional group and ".", a name, parameters, a colon.
// The parameters hold no "." (libvformat misreads one and crashes on two).
bool IsContentLine(std::string_view line) {
    std::size_t i = 0;
    for (int part = 0; part < 2; ++part) {
        const std::size_t begin = i;
        while (i < line.size() && IsNameChar(line[i])) {
            ++i;
        }
        if (i == begin || i == line.size()) {
            return false;
        }
        if (line[i] != '.' || part == 1) {
            break;
        }
        ++i;
    }
    if (line[i] != ';' && line[i] != ':') {
        return false;
    }
    const std::size_t colon = line.find(':', i);
    if (colon == std::string_view::npos) {
        return false;
    }
    // Each parameter is a plain token or NAME=VALUE in printable ASCII; CHARSET and ENCODING
    // always carry a value (libvformat reads past the end of a bare one).
    std::string_view params = line.substr(i, colon - i);
    while (!params.empty()) {
        params.remove_prefix(1);  // the ";" before each parameter
        const std::size_t next = params.find(';');
        const std::string_view param = params.substr(0, next);
        params = next == std::string_view::npos ? std::string_view() : params.substr(next);
        const std::size_t equals = param.find('=');
        const std::string_view name = param.substr(0, equals);
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) {
            return false;
        }
        if (equals == std::string_view::npos) {
            const std::string upper = Upper(std::string(name));
            if (upper == "CHARSET" || upper == "ENCODING") {
                return false;
            }
            continue;
        }
        const std::string_view value = param.substr(equals + 1);
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) {
                return c > ' ' && c < 0x7F && c != '.' && c != ':';
            })) {
            return false;
        }
    }
    return true;
}

// The text with CR LF line ends and only what the parser is built for: whole cards, each from
// "BEGIN:VCARD" to "END:VCARD" and never nested, holding content lines, their folded
// continuations and quoted-printable soft breaks. libvformat dereferences null on malformed input
// (a line starting with ";", dots in parameters, unbalanced BEGIN and END), so that never reaches it.
std::string ContentLines(std::string_view text) {
    std::string out;
    bool inCard = false;
    bool kept = false;             // the previous line was kept (a fold may continue it)
    bool softBreak = false;        // ... and ended in a quoted-printable "="
    bool quotedPrintable = false;  // the property being read is quoted-printable
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (start < text.size() && text[start] == '\r') {
            ++start;
        }
        if (start < text.size() && text[start] == '\n') {
            ++start;
        }
        const std::string upper = Upper(std::string(line));
        if (upper == "BEGIN:VCARD" || upper == "END:VCARD") {
            if (inCard) {
                out += "END:VCARD\r\n";
            }
            inCard = upper == "BEGIN:VCARD";
            if (inCard) {
                out += "BEGIN:VCARD\r\n";
            }
            kept = softBreak = false;
            continue;
        }
        const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        const bool nested = upper.rfind("BEGIN:", 0) == 0 || upper.rfind("END:", 0) == 0;
        const bool keep = inCard && !nested && ((kept && (folded || softBreak)) || IsContentLine(line));
        if (keep) {
            out.append(line);
            out += "\r\n";
        }
        // Only a quoted-printable value continues after a trailing "=" (on the next raw line).
        if (IsContentLine(line)) {
            quotedPrintable = upper.substr(0, upper.find(':')).find("QUOTED-PRINTABLE") != std::string::npos;
        }
        softBreak = keep && quotedPrintable && !line.empty() && line.back() == '=';
        kept = keep;
    }
    if (inCard) {
        out += "END:VCARD\r\n";
    }
    return out;
}

}  // namespace

std::string VCardContact::Phone() const {
    return !mobile.empty() ? mobile : !home.empty() ? home : business;
}

namespace {

// The cards of the filtered content lines as libvformat reads them, in this process.
bool ParseVCards(std::string copy, std::vector<VCardContact>& cards) {
    VF_PARSER_T* parser = nullptr;
    VF_OBJECT_T* first = nullptr;
    if (!vf_parse_init(&parser, &first)) {
        return false;
    }
    const bool parsed = copy.empty() || vf_parse_text(parser, copy.data(), static_cast<int>(copy.size()));
    const bool ended = vf_parse_end(parser);
    bool any = false;
    if (parsed && ended && first) {
        VF_OBJECT_T* card = first;
        do {
            const char* type = vf_get_object_type(card);
            if (type && Upper(type) == "VCARD") {
                cards.push_back(ReadCard(card));
                any = true;
            }
        } while (vf_get_next_object(&card));
    }
    if (first) {
        vf_delete_object(first, 1);
    }
    return any;
}

void PutField(std::string& out, const std::string& field) {
    const auto n = static_cast<std::uint32_t>(field.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += field;
}

bool TakeField(std::string_view& in, std::string& field) {
    std::uint32_t n = 0;
    if (in.size() < sizeof n) {
        return false;
    }
    std::memcpy(&n, in.data(), sizeof n);
    in.remove_prefix(sizeof n);
    if (in.size() < n) {
        return false;
    }
    field.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// libvformat reads past buffers and dereferences null on malformed cards (fuzzing found several
// kinds, more than the filter of ContentLines can know). It therefore runs in a child process:
// a file that crashes it is an unreadable file, never the end of the program.
bool ReadVCards(std::string_view text, std::vector<VCardContact>& cards) {
    std::lock_guard<std::mutex> hold(VformatLock());
    std::string lines = ContentLines(text);  // our filter runs here; only the library runs apart
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // A crash here is only the parent's answer "unreadable": the crash handlers inherited
        // from the parent (a fuzzer's or a sanitizer's, which write reports) must not run.
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
            ::signal(signal, SIG_DFL);
        }
        if (__sanitizer_set_death_callback != nullptr) {
            __sanitizer_set_death_callback(nullptr);
        }
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::vector<VCardContact> parsed;
        std::string out;
        if (ParseVCards(std::move(lines), parsed)) {
            for (const VCardContact& c : parsed) {
                for (const std::string* field : {&c.name, &c.email, &c.mobile, &c.home, &c.business}) {
                    PutField(out, *field);
                }
            }
        }
        ::_exit(WriteAll(pipeFds[1], out) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;  // the parser crashed or could not answer: nothing is read from this file
    }
    std::string_view in = bytes;
    bool any = false;
    while (!in.empty()) {
        VCardContact c;
        for (std::string* field : {&c.name, &c.email, &c.mobile, &c.home, &c.business}) {
            if (!TakeField(in, *field)) {
                return false;
            }
        }
        cards.push_back(std::move(c));
        any = true;
    }
    return any;
}

ContactGroupRecord ContactsWithPhone(const std::vector<VCardContact>& cards, bool withEmail) {
    ContactGroupRecord group;
    for (const VCardContact& card : cards) {
        const std::string phone = card.Phone();
        if (phone.empty()) {
            continue;
        }
        ContactRecord contact;
        contact.name = card.name;
        contact.phone = phone;
        if (withEmail) {
            contact.email = card.email;
        }
        group.cons.push_back(std::move(contact));
    }
    return group;
}

int CountVCards(std::string_view text) {
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string line(text.substr(start, end - start));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        count += Upper(line) == "BEGIN:VCARD" ? 1 : 0;
        start = end + 1;
    }
    return count;
}

bool ReadVCardImport(const std::string& path, bool withEmail, const ContactKeys& known,
                     ContactGroupRecord& group, ImportCounts& counts) {
    std::string text;
    std::vector<VCardContact> cards;
    if (!platform::ReadWholeFile(path, text) || !ReadVCards(text, cards)) {
        LogError("ReadVCardImport()", "No vCard read from " + path);
        return false;
    }
    std::vector<ContactGroupRecord> groups{ContactsWithPhone(cards, withEmail)};
    const int withPhone = static_cast<int>(groups[0].cons.size());
    counts = LeaveOutKnownContacts(groups, known);
    // Cards the parser could not read at all and cards without a phone were not taken.
    counts.skipped = std::max(CountVCards(text), static_cast<int>(cards.size())) - withPhone;
    group = groups.empty() ? ContactGroupRecord{} : std::move(groups[0]);
    return true;
}

bool ImportOutlookContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known) {
    ContactGroupRecord group;
    ImportCounts counts;
    if (!ReadVCardImport(path, false, known, group, counts)) {
        ShowMessageBox(kNoVCardText, "Quillo", MB_ICONERROR);
        return false;
    }
    ShowMessageBox(ImportSummaryText(counts), "Quillo",
                   counts.skipped > 0 ? MB_ICONWARNING : MB_ICONINFORMATION);
    if (!group.cons.empty()) {
        add({group});
    }
    return true;
}

OutlookExpressImport::OutlookExpressImport(AddContactsRequest add, Post post)
    : add_(std::move(add)), post_(std::move(post)) {}

OutlookExpressImport::~OutlookExpressImport() {
    Stop();
}

void OutlookExpressImport::Stop() {
    if (stopped_) {
        std::lock_guard<std::mutex> hold(sendLock_);
        stopped_->store(true);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    stopped_.reset();
}

void OutlookExpressImport::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void OutlookExpressImport::Start(const std::string& path, ContactKeys known) {
    Stop();
    stopped_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread(&OutlookExpressImport::Run, this, path, std::move(known), stopped_);
}

void OutlookExpressImport::Run(std::string path, ContactKeys known,
                               std::shared_ptr<std::atomic<bool>> stopped) {
    ContactGroupRecord group;
    ImportCounts counts;
    if (!ReadVCardImport(path, true, known, group, counts)) {
        if (!stopped->load() && post_) {
            post_([] { ShowMessageBox(kOutlookExpressFailure, "Quillo 提示", MB_ICONINFORMATION); });
        }
        return;
    }
    if (checkpoint_) {
        checkpoint_(*stopped);
    }
    std::lock_guard<std::mutex> hold(sendLock_);
    if (stopped->load()) {
        return;
    }
    if (!group.cons.empty()) {
        add_({group});
    }
    if (post_) {
        const std::string summary = ImportSummaryText(counts);
        const unsigned icon = counts.skipped > 0 ? MB_ICONWARNING : MB_ICONINFORMATION;
        post_([summary, icon] { ShowMessageBox(summary, "Quillo 提示", icon); });
    }
}
