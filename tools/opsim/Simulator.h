// A simulator of the operator's web back end on loopback listeners: both wire protocols, the
// release catalog and files, advert pictures and the web site's pages, with a request log and
// fault switches. Tests drive it in process through this class; the opsim program drives it
// through the control paths under "/_sim/" (see README).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/opsim/SimState.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace opsim {

// One request as it arrived.
struct LoggedRequest {
    std::string listener;  // "host:port" it came to
    std::string method;
    std::string target;  // path and query of the request line, as sent
    std::string path;    // decoded path
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string op;                                           // the operation recognised
    std::vector<std::pair<std::string, std::string>> fields;  // text protocol: the query of the body
};

// A reply put in place of what an operation would answer.
struct Override {
    enum Mode {
        e_normal,       // status, headers and body as given
        e_close_early,  // announce the body's length, send half of it, close the connection
        e_chunked,      // send the body without a Content-Length (chunked)
        e_hang,         // answer nothing until the simulator stops (or the listener goes down)
        e_trickle,      // announce the body's length, then send one byte of it every trickleMs
        e_endless,      // a chunked body that never ends: the body (or 64 KiB) sent again and again
    };
    Mode mode = e_normal;
    int status = 200;
    std::string body;
    std::string location;   // a Location header when not empty
    int count = -1;         // how many requests it answers; -1 for all
    int trickleMs = 10000;  // e_trickle: the pause between two bytes
    // False: what the operation changed is undone, as by a back end that refuses it (or, with
    // e_hang, one that never got to it).
    bool carriedOut = true;
};

// Bodies of the hostile operator: a release catalog whose root holds `levels` nested elements,
// and a JSON text of `levels` nested arrays.
std::string DeepCatalogBody(std::size_t levels);
std::string DeepJsonBody(std::size_t levels);

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Adds a listener on a loopback address (127.0.0.0/8) and starts it. Port 0 picks a free
    // port. Returns the listener's index, or nullopt when it cannot listen there.
    std::optional<std::size_t> Listen(const std::string& host, int port);
    // A listener that answers only the control paths and that no fault switch takes down, so a
    // test can still steer the simulator while every web listener is off. One at most; false
    // when it cannot listen there (or one exists already).
    bool ListenControl(const std::string& host, int port);
    std::string ControlAddress() const;  // "host:port", empty without one
    // Stops every listener; waits for requests under way (a hanging one is released).
    void Stop();
    std::string ListenerAddress(std::size_t index) const;  // "host:port"
    int ListenerPort(std::size_t index) const;

    // Fault switches.
    bool SetListenerUp(std::size_t index, bool up);  // down: connections are refused
    void SetDelay(std::chrono::milliseconds delay);  // before every protocol answer
    // While held, every protocol answer waits (its operation already carried out) until the
    // hold is let go, a listener goes down or the simulator stops: a back end that has stopped
    // answering and then answers late.
    void SetHold(bool hold);
    // While stalled, the web listeners take connections but read nothing from them: a back end
    // that has stopped reading (overload, a pause). The requests wait unread, in the order they
    // came, until ServeHeld serves one (in an order the test chooses) or the stall is lifted (the
    // rest in the order they came). A request whose client gave up and closed its connection
    // meanwhile is still read and carried out, as by a back end that reads it late; its answer
    // goes nowhere. A listener that goes down drops its waiting requests unread.
    void SetStall(bool stall);
    std::size_t HeldCount() const;
    // Serves the waiting request at `index` (0: the oldest still waiting) on the calling thread and
    // returns once it was carried out and answered; false when there is none at that place.
    bool ServeHeld(std::size_t index);
    // op: an operation name, or "*" for every operation.
    void SetOverride(const std::string& op, const Override& reply);
    void ClearOverrides();

    std::vector<LoggedRequest> Log() const;
    void ClearLog();

    // Runs `change` on the state under the simulator's lock.
    void WithState(const std::function<void(SimState&)>& change);

    // The request log and state views the control paths answer with, as JSON text.
    std::string LogJson() const;
    std::string AccountJson(const std::string& id) const;

private:
    struct Listener;
    class StallQueue;
    // A connection taken while stalled: what serves it, and the listener's queue it came through.
    struct HeldConnection {
        const StallQueue* queue = nullptr;
        std::function<void()> serve;
    };
    // The listener's queue hands a connection here while stalled (true: it waits here).
    bool HoldIfStalled(const StallQueue* queue, std::function<void()>& serve);
    // A listener's queue closes: its waiting connections are read and dropped, not carried out.
    void DropHeld(const StallQueue* queue);
    bool StartListener(Listener& listener);
    void StopListener(Listener& listener);
    void Route(const httplib::Request& request, httplib::Response& response, const std::string& self);
    bool Control(const httplib::Request& request, httplib::Response& response);
    std::optional<Override> TakeOverride(const std::string& op);
    void Respond(const Override& reply, httplib::Response& response);
    void Wait(std::chrono::milliseconds delay, unsigned epoch);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    unsigned epoch_ = 0;  // changes whenever a listener goes down: releases hanging answers
    SimState state_;
    std::chrono::milliseconds delay_{0};
    bool hold_ = false;
    bool stall_ = false;
    std::deque<HeldConnection> held_;
    std::map<std::string, Override> overrides_;
    std::vector<LoggedRequest> log_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::unique_ptr<Listener> controlListener_;
    std::vector<std::thread> controlThreads_;
    std::mutex listenerLock_;  // one listener switch at a time; never taken by a request handler
};

}  // namespace opsim
