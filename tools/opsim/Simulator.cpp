// The simulator's listeners, routing, fault switches, request log and control paths.
#include "tools/opsim/Simulator.h"

#include <httplib.h>
#include <json/json.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>

#include "Common/TextConversion.h"
#include "tools/opsim/Backends.h"
#include "tools/opsim/ReleaseFolder.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

namespace {

// Cap on log_. Once reached, Route drops the oldest entry before appending.
constexpr std::size_t kMaxLogEntries = 10000;
// Release files (the updater's own image is several MiB) are posted to /_sim/release/file.
constexpr std::size_t kMaxBody = 64u << 20;
// Longest a "hang" override keeps a request before answering 503. Wait ends it sooner on stop or
// an epoch change.
constexpr std::chrono::milliseconds kHangLimit{60000};

bool IsLoopback(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// False on a parse error and also for valid JSON that is not an object, such as an array.
bool ReadJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

// The fallback covers both a missing key and a value that is not a string.
std::string JsonText(const Json::Value& v, const char* key, const std::string& fallback = {}) {
    return v[key].isString() ? v[key].asString() : fallback;
}

// Only an integer value that fits in int is taken. Booleans, reals and strings give the fallback.
int JsonInt(const Json::Value& v, const char* key, int fallback) {
    return v[key].isInt() && !v[key].isBool() ? v[key].asInt() : fallback;
}

// Each pair becomes a two-element [name, value] array. Bytes that are not valid UTF-8 are read
// leniently as GBK, so the written JSON is always text.
Json::Value PairsJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Json::Value array(Json::arrayValue);
    for (const auto& [k, v] : pairs) {
        Json::Value pair(Json::arrayValue);
        pair.append(IsValidUtf8(k) ? k : GbkToUtf8Lenient(k));
        pair.append(IsValidUtf8(v) ? v : GbkToUtf8Lenient(v));
        array.append(pair);
    }
    return array;
}

// Appends a newline to every plain-text answer.
void Plain(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Set while a listener that went down reads the requests it held: they are not carried out.
thread_local bool t_droppingHeld = false;

}  // namespace

// A listener's connections go to its thread pool, or, while the simulator is stalled, wait
// unread in the simulator until a test serves them.
class Simulator::StallQueue : public httplib::TaskQueue {
public:
    explicit StallQueue(Simulator& sim) : sim_(sim), pool_(CPPHTTPLIB_THREAD_POOL_COUNT) {}
    // While stalled (and not stopping), the connection task is moved into the simulator's held
    // list. Otherwise it goes to the pool unchanged.
    void enqueue(std::function<void()> serve) override {
        if (!sim_.HoldIfStalled(this, serve)) {
            pool_.enqueue(std::move(serve));
        }
    }
    // Held connections of this queue are read in dropping mode first, so their sockets close
    // before the pool is shut down.
    void shutdown() override {
        sim_.DropHeld(this);
        pool_.shutdown();
    }

private:
    Simulator& sim_;
    httplib::ThreadPool pool_;
};

// The handler captures the Listener by reference. It is kept alive by its unique_ptr, which this
// code only ever appends or sets once.
struct Simulator::Listener {
    std::string host;
    int port = 0;
    bool controlOnly = false;
    std::atomic<bool> up{false};
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

Simulator::Simulator() = default;

Simulator::~Simulator() {
    Stop();
}

// The returned index names the listener for ListenerAddress, ListenerPort and SetListenerUp. Port
// 0 asks for any free port.
std::optional<std::size_t> Simulator::Listen(const std::string& host, int port) {
    if (!IsLoopback(host) || port < 0 || port > 65535) {
        return std::nullopt;
    }
    auto listener = std::make_unique<Listener>();
    listener->host = host;
    listener->port = port;
    if (!StartListener(*listener)) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(lock_);
    listeners_.push_back(std::move(listener));
    return listeners_.size() - 1;
}

// At most one control listener exists. listenerLock_ keeps this from racing Stop and
// SetListenerUp.
bool Simulator::ListenControl(const std::string& host, int port) {
    if (!IsLoopback(host) || port < 0 || port > 65535) {
        return false;
    }
    std::lock_guard<std::mutex> switching(listenerLock_);
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (controlListener_ || stopping_) {
            return false;
        }
    }
    auto listener = std::make_unique<Listener>();
    listener->host = host;
    listener->port = port;
    // A control-only listener gets no StallQueue, so stalling never holds control requests and a
    // test can always unstall.
    listener->controlOnly = true;
    if (!StartListener(*listener)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(lock_);
    controlListener_ = std::move(listener);
    return true;
}

std::string Simulator::ControlAddress() const {
    std::lock_guard<std::mutex> lock(lock_);
    // Empty when no control listener was started.
    return controlListener_ ? controlListener_->host + ":" + std::to_string(controlListener_->port) : "";
}

bool Simulator::StartListener(Listener& listener) {
    auto server = std::make_unique<httplib::Server>();
    // SO_REUSEADDR lets a listener switched down and up again rebind its port at once.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_payload_max_length(kMaxBody);
    server->set_read_timeout(5, 0);
    // One request per connection, so each held connection stands for exactly one request.
    server->set_keep_alive_max_count(1);
    if (!listener.controlOnly) {
        server->new_task_queue = [this] { return new StallQueue(*this); };
    }
    auto handler = [this, &listener](const httplib::Request& request, httplib::Response& response) {
        if (listener.controlOnly && request.path.rfind("/_sim/", 0) != 0) {
            Plain(response, 404, "control paths only");
            return;
        }
        // "host:port" of this listener, recorded in the log and passed to the backends.
        Route(request, response, listener.host + ":" + std::to_string(listener.port));
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    // The chosen port is stored, so a later restart through SetListenerUp binds the same port
    // again.
    if (listener.port == 0) {
        const int port = server->bind_to_any_port(listener.host);
        if (port <= 0) {
            return false;
        }
        listener.port = port;
    } else if (!server->bind_to_port(listener.host, listener.port)) {
        return false;
    }
    httplib::Server* raw = server.get();
    listener.thread = std::thread([raw] { raw->listen_after_bind(); });
    // Polls for up to 1 s (500 × 2 ms) for the server to run. It reports success even if that time
    // runs out.
    for (int i = 0; i < 500 && !raw->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    listener.server = std::move(server);
    listener.up = true;
    return true;
}

// Bumping the epoch and notifying wakes every request sleeping in Wait or hold, on any listener.
// It also makes trickle and endless providers of the old epoch stop, so that stop() and join can
// finish.
void Simulator::StopListener(Listener& listener) {
    if (!listener.server) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++epoch_;
    }
    wake_.notify_all();
    listener.server->stop();
    if (listener.thread.joinable()) {
        listener.thread.join();
    }
    listener.server.reset();
    listener.up = false;
}

// Pending listener-switch threads are joined before listenerLock_ is taken. They call
// SetListenerUp, which needs that lock, so joining them while holding it would deadlock.
void Simulator::Stop() {
    std::vector<std::thread> switches;
    {
        std::lock_guard<std::mutex> lock(lock_);
        switches.swap(controlThreads_);
    }
    for (std::thread& t : switches) {
        t.join();
    }
    std::lock_guard<std::mutex> switching(listenerLock_);
    std::vector<Listener*> all;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Once set, no connection is held, no listener is switched and no control listener starts.
        stopping_ = true;
        for (auto& l : listeners_) {
            all.push_back(l.get());
        }
        if (controlListener_) {
            all.push_back(controlListener_.get());
        }
    }
    wake_.notify_all();
    // Stops every listener, the control listener included. A second call, such as the
    // destructor's, finds no server and returns.
    for (Listener* l : all) {
        StopListener(*l);
    }
}

std::string Simulator::ListenerAddress(std::size_t index) const {
    std::lock_guard<std::mutex> lock(lock_);
    // An unknown index gives an empty string.
    return index < listeners_.size() ? listeners_[index]->host + ":" + std::to_string(listeners_[index]->port)
                                     : "";
}

int Simulator::ListenerPort(std::size_t index) const {
    std::lock_guard<std::mutex> lock(lock_);
    return index < listeners_.size() ? listeners_[index]->port : 0;
}

// Already in the requested state means success with nothing done. Bringing a listener up rebinds
// its stored host and port. False after Stop or for an unknown index.
bool Simulator::SetListenerUp(std::size_t index, bool up) {
    std::lock_guard<std::mutex> switching(listenerLock_);
    Listener* listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (index >= listeners_.size() || stopping_) {
            return false;
        }
        listener = listeners_[index].get();
    }
    if (up == listener->up) {
        return true;
    }
    if (!up) {
        StopListener(*listener);
        return true;
    }
    return StartListener(*listener);
}

// Applied to each later request after its backend has run, outside the lock.
void Simulator::SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(lock_);
    delay_ = delay;
}

// While hold is set, requests are handled and logged but their answers wait. The notify makes
// waiting requests recheck the flag.
void Simulator::SetHold(bool hold) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        hold_ = hold;
    }
    wake_.notify_all();
}

// Turning the stall off serves every held connection, oldest first, on the calling thread and
// outside the lock. Serving routes requests, and Route takes lock_ itself.
void Simulator::SetStall(bool stall) {
    std::deque<HeldConnection> waiting;
    {
        std::lock_guard<std::mutex> lock(lock_);
        stall_ = stall;
        if (!stall) {
            waiting.swap(held_);
        }
    }
    for (HeldConnection& held : waiting) {
        held.serve();
    }
}

std::size_t Simulator::HeldCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return held_.size();
}

// Index 0 is the oldest held connection. It is removed first, then served on the calling thread
// outside the lock.
bool Simulator::ServeHeld(std::size_t index) {
    HeldConnection held;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (index >= held_.size()) {
            return false;
        }
        held = std::move(held_[index]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    held.serve();
    return true;
}

// serve is moved from only when it is held, so on false the caller still owns it for the pool.
bool Simulator::HoldIfStalled(const StallQueue* queue, std::function<void()>& serve) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!stall_ || stopping_) {
        return false;
    }
    held_.push_back({queue, std::move(serve)});
    return true;
}

void Simulator::DropHeld(const StallQueue* queue) {
    std::vector<HeldConnection> dropped;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->queue == queue) {
                dropped.push_back(std::move(*it));
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Read (so that the connection is closed) but not carried out.
    t_droppingHeld = true;
    for (HeldConnection& held : dropped) {
        held.serve();
    }
    t_droppingHeld = false;
}

void Simulator::SetOverride(const std::string& op, const Override& reply) {
    std::lock_guard<std::mutex> lock(lock_);
    // One override per op key; a later one replaces the earlier.
    overrides_[op] = reply;
}

void Simulator::ClearOverrides() {
    std::lock_guard<std::mutex> lock(lock_);
    overrides_.clear();
}

std::vector<LoggedRequest> Simulator::Log() const {
    std::lock_guard<std::mutex> lock(lock_);
    return log_;
}

void Simulator::ClearLog() {
    std::lock_guard<std::mutex> lock(lock_);
    log_.clear();
}

void Simulator::WithState(const std::function<void(SimState&)>& change) {
    std::lock_guard<std::mutex> lock(lock_);
    change(state_);
}

// Caller must hold lock_. The exact op is tried before the "*" wildcard. A positive count is
// consumed per use: count 2 leaves 1 after the first use and erases the override on the second. A
// count of zero or less never expires.
std::optional<Override> Simulator::TakeOverride(const std::string& op) {
    for (const std::string& key : {op, std::string("*")}) {
        auto it = overrides_.find(key);
        if (it == overrides_.end()) {
            continue;
        }
        Override reply = it->second;
        if (it->second.count > 0 && --it->second.count == 0) {
            overrides_.erase(it);
        }
        return reply;
    }
    return std::nullopt;
}

// Returns after the delay, on stop, or as soon as the epoch differs from the one passed in.
void Simulator::Wait(std::chrono::milliseconds delay, unsigned epoch) {
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait_for(lock, delay, [&] { return stopping_ || epoch_ != epoch; });
}

void Simulator::Respond(const Override& reply, httplib::Response& response) {
    response.status = reply.status;
    if (!reply.location.empty()) {
        response.set_header("Location", reply.location);
    }
    switch (reply.mode) {
        // Declares the full length but writes only half, then fails the next call, so the
        // connection closes short. A 10-byte body announces 10 bytes and sends 5.
        case Override::e_close_early: {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) {
                                                  return false;  // close with the rest missing
                                              }
                                              sink.write(body->data(), body->size() / 2);
                                              return true;
                                          });
            break;
        }
        case Override::e_trickle: {
            // A body too large to finish within any deadline, unless one was given.
            auto body =
                std::make_shared<std::string>(reply.body.empty() ? std::string(1u << 20, 'x') : reply.body);
            // A pause below 1 ms is raised to 1 ms. No pause comes before the first byte.
            const auto pause = std::chrono::milliseconds(std::max(1, reply.trickleMs));
            unsigned epoch = 0;
            {
                std::lock_guard<std::mutex> lock(lock_);
                epoch = epoch_;
            }
            response.set_content_provider(
                body->size(), "application/octet-stream",
                [this, body, pause, epoch](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset > 0) {
                        Wait(pause, epoch);
                    }
                    {
                        std::lock_guard<std::mutex> lock(lock_);
                        if (stopping_ || epoch_ != epoch) {
                            return false;
                        }
                    }
                    // One byte per call; offset advances by one each time.
                    return sink.write(body->data() + offset, 1);
                });
            break;
        }
        // The whole body goes out as one chunk; the next call ends the stream.
        case Override::e_chunked: {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_chunked_content_provider(
                "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset < body->size()) {
                        sink.write(body->data() + offset, body->size() - offset);
                    } else {
                        sink.done();
                    }
                    return true;
                });
            break;
        }
        // The same 64 KiB block, or the given body, is written again on every call.
        case Override::e_endless: {
            auto body =
                std::make_shared<std::string>(reply.body.empty() ? std::string(64u << 10, 'x') : reply.body);
            unsigned epoch = 0;
            {
                std::lock_guard<std::mutex> lock(lock_);
                epoch = epoch_;
            }
            response.set_chunked_content_provider("text/plain; charset=utf-8",
                                                  [this, body, epoch](size_t, httplib::DataSink& sink) {
                                                      {
                                                          std::lock_guard<std::mutex> lock(lock_);
                                                          if (stopping_ || epoch_ != epoch) {
                                                              return false;
                                                          }
                                                      }
                                                      // Ends only when the client gives up (the write fails)
                                                      // or the simulator stops.
                                                      return sink.write(body->data(), body->size());
                                                  });
            break;
        }
        default:
            response.set_content(reply.body, "text/plain; charset=utf-8");
    }
}

// levels nested <a> elements inside a releases root, e.g. 2 gives <a><a></a></a>. The reserve
// counts 7 bytes per level, the length of "<a>" and "</a>".
std::string DeepCatalogBody(std::size_t levels) {
    std::string body = "<releases Version=\"9.0.0.1\" PackageLink=\"x\">";
    body.reserve(body.size() + levels * 7 + 16);
    for (std::size_t i = 0; i < levels; ++i) {
        body += "<a>";
    }
    for (std::size_t i = 0; i < levels; ++i) {
        body += "</a>";
    }
    return body + "</releases>\n";
}

// levels nested empty arrays: 3 gives "[[[]]]".
std::string DeepJsonBody(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

void Simulator::Route(const httplib::Request& request, httplib::Response& response, const std::string& self) {
    // Control paths are neither logged nor subject to overrides, delay or hold.
    if (request.path.rfind("/_sim/", 0) == 0) {
        if (!Control(request, response)) {
            Plain(response, 404, "unknown control path");
        }
        return;
    }
    // A request read only so its connection can close is answered 503 and is neither logged nor
    // handled.
    if (t_droppingHeld) {
        Plain(response, 503, "dropped unread: the listener went down");
        return;
    }
    LoggedRequest entry;
    entry.listener = self;
    entry.method = request.method;
    entry.target = request.target;
    entry.path = request.path;
    for (const auto& [name, value] : request.headers) {
        // Drops the peer and local address entries httplib adds, so the log keeps only what was
        // sent.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
            entry.headers.emplace_back(name, value);
        }
    }
    entry.body = request.body;

    BackendReply reply;
    std::optional<Override> replaced;
    std::chrono::milliseconds delay{0};
    unsigned epoch = 0;
    {
        // Dispatch, override choice and logging happen under one lock, so each request sees and
        // changes the state atomically.
        std::lock_guard<std::mutex> lock(lock_);
        // The state as it was, for an override that says the operation is not carried out.
        std::optional<SimState> before;
        // The state is copied only when some override, for any op, is not carried out. It is
        // restored below only if the override actually taken is one of those.
        if (std::any_of(overrides_.begin(), overrides_.end(),
                        [](const auto& o) { return !o.second.carriedOut; })) {
            before = state_;
        }
        // Order matters. Site pages come first, then JSON on POST /portal/pc.do, then any POST
        // whose body holds '?' as the text protocol, then other GETs; the rest is 404 "unknown".
        if (auto page = HandleSitePage(state_, request.method, request.path, request.target, request.body)) {
            reply = std::move(*page);
        } else if (request.method == "POST" && request.path == "/portal/pc.do") {
            reply = HandleJson(state_, request.body, self);
        } else if (request.method == "POST" && request.body.find('?') != std::string::npos) {
            entry.fields = SplitQuery(request.body);
            reply = HandleText(state_, entry.fields, self);
        } else if (request.method == "GET") {
            reply = HandleGet(state_, request.path, self);
        } else {
            reply.op = "unknown";
            reply.status = 404;
            reply.body = "not found\n";
        }
        entry.op = reply.op;
        // The override is chosen by the op the backend reported, after the backend has run. It can
        // only replace the answer; the state change is undone only when carriedOut is false.
        replaced = TakeOverride(reply.op);
        if (replaced && !replaced->carriedOut && before) {
            state_ = std::move(*before);
        }
        delay = delay_;
        epoch = epoch_;
        if (log_.size() >= kMaxLogEntries) {
            log_.erase(log_.begin());
        }
        log_.push_back(std::move(entry));
    }
    // Delay, then hold, both on the epoch seen under the lock, so a listener going down releases
    // them.
    if (delay.count() > 0) {
        Wait(delay, epoch);
    }
    {
        std::unique_lock<std::mutex> lock(lock_);
        wake_.wait(lock, [&] { return stopping_ || !hold_ || epoch_ != epoch; });
    }
    // The request is logged and processed, but answers only when released, with 503.
    if (replaced && replaced->mode == Override::e_hang) {
        Wait(kHangLimit, epoch);
        Plain(response, 503, "released");
        return;
    }
    if (replaced) {
        Respond(*replaced, response);
        return;
    }
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

// Log() copies the entries under the lock; formatting runs without it.
std::string Simulator::LogJson() const {
    Json::Value array(Json::arrayValue);
    for (const LoggedRequest& r : Log()) {
        Json::Value e(Json::objectValue);
        e["listener"] = r.listener;
        e["method"] = r.method;
        e["target"] = r.target;
        e["path"] = r.path;
        e["headers"] = PairsJson(r.headers);
        // Exactly one of "body" and "bodyHex" is written. Hex uses two lower-case digits per byte,
        // so byte 0xC4 gives "c4".
        if (IsValidUtf8(r.body)) {
            e["body"] = r.body;
        } else {
            std::string hex;
            for (unsigned char c : r.body) {
                static const char* digits = "0123456789abcdef";
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            e["bodyHex"] = hex;
        }
        e["op"] = r.op;
        e["fields"] = PairsJson(r.fields);
        array.append(e);
    }
    return WriteJson(array);
}

// The const_cast only serves the non-const FindAccount; nothing is changed. An unknown id gives
// "{}".
std::string Simulator::AccountJson(const std::string& id) const {
    std::lock_guard<std::mutex> lock(lock_);
    SimState& state = const_cast<SimState&>(state_);
    const SimAccount* a = state.FindAccount(id);
    if (a == nullptr) {
        return "{}";
    }
    Json::Value v(Json::objectValue);
    v["id"] = a->id;
    v["phone"] = a->phone;
    v["level"] = a->level;
    // Amounts are shown through FormatCents; group keys become strings, such as "2".
    v["principal"] = FormatCents(a->principalCents);
    v["bonus"] = FormatCents(a->bonusCents);
    Json::Value groups(Json::objectValue);
    for (const auto& [gid, contacts] : a->groups) {
        Json::Value list(Json::arrayValue);
        for (const SimContact& c : contacts) {
            Json::Value con(Json::objectValue);
            con["id"] = c.id;
            con["name"] = c.name;
            con["phone"] = c.phone;
            con["email"] = c.email;
            con["qq"] = c.qq;
            con["msn"] = c.msn;
            list.append(con);
        }
        groups[std::to_string(gid)] = list;
    }
    v["groups"] = groups;
    auto strings = [](const std::vector<std::string>& items) {
        Json::Value list(Json::arrayValue);
        for (const std::string& s : items) {
            list.append(s);
        }
        return list;
    };
    v["sms"] = strings(a->smsLog);
    v["recharges"] = strings(a->rechargeLog);
    v["callbacks"] = strings(a->callbackLog);
    return WriteJson(v);
}

// Returns false for an unknown path so Route answers 404. GET paths come first; everything after
// needs POST.
bool Simulator::Control(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    Json::Value json;
    const bool isJson = ReadJson(request.body, json);
    if (path == "/_sim/log" && request.method == "GET") {
        response.set_content(LogJson(), "application/json; charset=utf-8");
        return true;
    }
    if (path == "/_sim/sip-password" && request.method == "GET") {
        // The registrar's look-up of accounts it was not configured with (those signed up).
        std::string password;
        WithState([&](SimState& s) {
            if (const SimAccount* account = s.FindAccount(request.get_param_value("user"))) {
                password = account->password;
            }
        });
        // An account with an empty password is reported as missing too.
        if (password.empty()) {
            Plain(response, 404, "no such account");
        } else {
            response.set_content(password, "text/plain; charset=utf-8");
        }
        return true;
    }
    if (path == "/_sim/stall" && request.method == "GET") {
        response.set_content("{\"held\":" + std::to_string(HeldCount()) + "}",
                             "application/json; charset=utf-8");
        return true;
    }
    if (path == "/_sim/account" && request.method == "GET") {
        response.set_content(AccountJson(request.get_param_value("id")), "application/json; charset=utf-8");
        return true;
    }
    if (request.method != "POST") {
        return false;
    }
    if (path == "/_sim/log/clear") {
        ClearLog();
    } else if (path == "/_sim/override/clear") {
        ClearOverrides();
    } else if (path == "/_sim/release/catalog") {
        WithState([&](SimState& s) { AdoptCatalog(request.body, s.release); });
    } else if (path == "/_sim/release/file") {
        // Lower-cased to match the "<link>/<name>" key form of fileBodies.
        const std::string key = request.get_param_value("link") + "/" + request.get_param_value("name");
        std::string lower;
        for (char c : key) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        WithState([&](SimState& s) { s.release.fileBodies[lower] = request.body; });
    } else if (!isJson) {
        Plain(response, 400, "a JSON object is expected");
        return true;
    } else if (path == "/_sim/fault") {
        // A present but non-integer delay_ms sets the delay to zero.
        if (json.isMember("delay_ms")) {
            SetDelay(std::chrono::milliseconds(JsonInt(json, "delay_ms", 0)));
        }
        if (json["hold"].isBool()) {
            SetHold(json["hold"].asBool());
        }
        if (json["stall"].isBool()) {
            SetStall(json["stall"].asBool());
        }
        if (json.isMember("listener")) {
            // up defaults to true. A missing or negative index is refused; an index past the end
            // fails only inside the switching thread.
            const bool up = json["up"].isBool() ? json["up"].asBool() : true;
            const int index = JsonInt(json, "listener", -1);
            if (index < 0) {
                Plain(response, 400, "no such listener");
                return true;
            }
            // The request may have come through the listener that is switched: switch it after
            // this answer, from a thread of our own.
            std::lock_guard<std::mutex> lock(lock_);
            if (!stopping_) {
                controlThreads_.emplace_back([this, index, up] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    SetListenerUp(static_cast<std::size_t>(index), up);
                });
            }
        }
    } else if (path == "/_sim/stall/serve") {
        // A negative index is clamped to 0, the oldest held connection.
        if (!ServeHeld(static_cast<std::size_t>(std::max(0, JsonInt(json, "index", 0))))) {
            Plain(response, 404, "no request waits there");
            return true;
        }
    } else if (path == "/_sim/override") {
        Override o;
        const std::string mode = JsonText(json, "mode", "normal");
        // An unknown or missing mode means a normal reply.
        o.mode = mode == "close"     ? Override::e_close_early
                 : mode == "chunked" ? Override::e_chunked
                 : mode == "hang"    ? Override::e_hang
                 : mode == "trickle" ? Override::e_trickle
                 : mode == "endless" ? Override::e_endless
                                     : Override::e_normal;
        o.status = JsonInt(json, "status", 200);
        o.body = JsonText(json, "body");
        // Later sources win: deepJson over deepXml over bodyBytes over body.
        if (const int bytes = JsonInt(json, "bodyBytes", 0); bytes > 0) {
            o.body.assign(static_cast<std::size_t>(bytes), 'x');
        }
        if (const int levels = JsonInt(json, "deepXml", 0); levels > 0) {
            o.body = DeepCatalogBody(static_cast<std::size_t>(levels));
        }
        if (const int levels = JsonInt(json, "deepJson", 0); levels > 0) {
            o.body = DeepJsonBody(static_cast<std::size_t>(levels));
        }
        o.location = JsonText(json, "location");
        // The default count of -1 never expires. The default trickle pause is 10 s, carriedOut
        // defaults to true and op defaults to "*".
        o.count = JsonInt(json, "count", -1);
        o.trickleMs = JsonInt(json, "trickle_ms", 10000);
        o.carriedOut = !json["carriedOut"].isBool() || json["carriedOut"].asBool();
        SetOverride(JsonText(json, "op", "*"), o);
    } else if (path == "/_sim/account") {
        SimAccount a;
        a.id = JsonText(json, "id");
        a.phone = JsonText(json, "phone");
        a.password = JsonText(json, "password");
        // Without an id or password, 400 is returned before any other field is read.
        if (a.id.empty() || a.password.empty()) {
            Plain(response, 400, "id and password are needed");
            return true;
        }
        a.name = JsonText(json, "name");
        a.level = JsonInt(json, "level", 1);
        a.offer = JsonText(json, "offer");
        // An account with the same id is replaced whole, losing its contacts and logs. The balance
        // defaults to 1000 cents, shown as "10.00".
        a.principalCents = JsonInt(json, "principalCents", 1000);
        a.bonusCents = JsonInt(json, "bonusCents", 0);
        WithState([&](SimState& s) { s.PutAccount(a); });
    } else if (path == "/_sim/servers") {
        // Only fields given as strings change. The XMPP account desk and token are not set here.
        WithState([&](SimState& s) {
            s.servers.sip = JsonText(json, "sip", s.servers.sip);
            s.servers.sipAlt = JsonText(json, "sipAlt", s.servers.sipAlt);
            s.servers.xmpp = JsonText(json, "xmpp", s.servers.xmpp);
        });
    } else if (path == "/_sim/release") {
        WithState([&](SimState& s) {
            s.release.version = JsonText(json, "version", s.release.version);
            s.release.packageLink = JsonText(json, "packageLink", s.release.packageLink);
            s.release.description = JsonText(json, "description", s.release.description);
            // A files array replaces the list even when empty; non-string entries are skipped.
            if (json["files"].isArray()) {
                s.release.files.clear();
                for (const Json::Value& f : json["files"]) {
                    if (f.isString()) {
                        s.release.files.push_back(f.asString());
                    }
                }
            }
        });
    } else if (path == "/_sim/friends") {
        const int count = JsonInt(json, "count", 25);
        WithState([&](SimState& s) {
            s.friends.clear();
            // The count is capped at 1000, and zero or less leaves the list empty.
            for (int i = 1; i <= count && i <= 1000; ++i) {
                const std::string n = std::to_string(20000000 + i);
                s.friends.push_back({"朋友" + std::to_string(i), n, "1370000" + std::to_string(1000 + i)});
            }
        });
    } else {
        return false;
    }
    // Every handled POST action that reaches here answers 200 "ok".
    Plain(response, 200, "ok");
    return true;
}

}  // namespace opsim
