// vCard reading over libvformat, and the two address-book imports.
#include "phonebook/model/VCardImport.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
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
#include <filesystem>

#include "Common/TextConversion.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "platform/AtomicFile.h"
#include "platform/WriteAll.h"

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

// A property the import reads (or the parser needs), named after an optional group and ".".
bool IsWantedProperty(std::string_view line) {
    const std::size_t end = line.find_first_of(";:");
    std::string_view name = line.substr(0, end);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    const std::string key = Upper(std::string(name));
    return key == "VERSION" || key == "FN" || key == "N" || key == "EMAIL" || key == "TEL";
}

bool IsCardMark(std::string_view line, std::string_view mark) {
    return line.size() == mark.size() && Upper(std::string(line)) == mark;
}

}  // namespace

// The text with CR LF line ends and only what the parser is built for: whole cards, each from
// "BEGIN:VCARD" to "END:VCARD" and never nested, holding content lines, their folded
// continuations and quoted-printable soft breaks. libvformat dereferences null on malformed input
// (a line starting with ";", dots in parameters, unbalanced BEGIN and END), so that never reaches it.
// Only the properties the import reads are passed on (a photo is never parsed), and a card with an
// absurdly long one is left out whole: the parser's time grows with the square of a line's length.
FilteredCards FilterCards(std::string_view text) {
    FilteredCards result;
    bool inCard = false;
    std::string card;          // the kept lines of the card being read
    bool cardTooLong = false;  // ... one of them is longer than the bound
    bool open = false;         // a content line is being read (a fold may continue it)
    bool wanted = false;       // ... and it is one the import reads
    std::string pending;       // ... its text so far, while within the bound
    bool pendingTooLong = false;
    bool softBreak = false;        // the previous raw line ended a quoted-printable value in "="
    bool quotedPrintable = false;  // the property being read is quoted-printable
    const auto closeLine = [&] {
        if (open && wanted) {
            if (pendingTooLong) {
                cardTooLong = true;
            } else {
                card += pending;
            }
        }
        open = wanted = pendingTooLong = false;
        pending.clear();
    };
    const auto closeCard = [&] {
        closeLine();
        if (inCard) {
            if (cardTooLong || card.size() > kMaxVCardCardBytes) {
                ++result.tooLongCards;
            } else {
                result.cardStarts.push_back(result.text.size());
                result.text += "BEGIN:VCARD\r\n";
                result.text += card;
                result.text += "END:VCARD\r\n";
            }
        }
        card.clear();
        cardTooLong = false;
    };
    const auto addToLine = [&](std::string_view line) {
        if (!wanted || pendingTooLong) {
            return;
        }
        if (pending.size() + line.size() + 2 > kMaxVCardLineBytes) {
            pendingTooLong = true;
            pending.clear();
            return;
        }
        pending.append(line);
        pending += "\r\n";
    };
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
        if (IsCardMark(line, "BEGIN:VCARD") || IsCardMark(line, "END:VCARD")) {
            closeCard();
            inCard = IsCardMark(line, "BEGIN:VCARD");
            softBreak = false;
            continue;
        }
        const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        const std::string head = Upper(std::string(line.substr(0, 6)));
        const bool nested = head.rfind("BEGIN:", 0) == 0 || head.rfind("END:", 0) == 0;
        if (inCard && !nested && open && (folded || softBreak)) {
            addToLine(line);
        } else {
            closeLine();
            if (inCard && !nested && IsContentLine(line)) {
                open = true;
                wanted = IsWantedProperty(line);
                const std::size_t colon = line.find(':');
                quotedPrintable =
                    Upper(std::string(line.substr(0, colon))).find("QUOTED-PRINTABLE") != std::string::npos;
                addToLine(line);
            }
        }
        // Only a quoted-printable value continues after a trailing "=" (on the next raw line).
        softBreak = open && quotedPrintable && !line.empty() && line.back() == '=';
    }
    closeCard();
    return result;
}

namespace {

std::string ContentLines(std::string_view text) {
    return FilterCards(text).text;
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

}  // namespace

namespace {

enum class ChildResult { kRead, kFailed, kTimedOut, kCancelled };

// libvformat reads past buffers and dereferences null on malformed cards (fuzzing found several
// kinds, more than the filter of ContentLines can know). It therefore runs in a child process:
// a file that crashes it is an unreadable file, never the end of the program. A child that runs
// past the deadline or is cancelled is killed.
ChildResult ParseInChild(std::string_view text, std::vector<VCardContact>& cards,
                         std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancelled) {
    std::lock_guard<std::mutex> hold(VformatLock());
    std::string lines = ContentLines(text);  // our filter runs here; only the library runs apart
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return ChildResult::kFailed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return ChildResult::kFailed;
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
        ::_exit(platform::WriteAll(pipeFds[1], out) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string bytes;
    ChildResult ended = ChildResult::kRead;
    char buffer[4096];
    for (;;) {
        // Woken every 50 ms to notice a cancel and the deadline.
        pollfd ready{pipeFds[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, 50);
        if (cancelled && cancelled->load()) {
            ended = ChildResult::kCancelled;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ended = ChildResult::kTimedOut;
            break;
        }
        if (polled <= 0) {
            continue;
        }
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
    if (ended != ChildResult::kRead) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended != ChildResult::kRead) {
        return ended;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return ChildResult::kFailed;  // the parser crashed or could not answer: nothing is read
    }
    std::string_view in = bytes;
    std::vector<VCardContact> read;
    while (!in.empty()) {
        VCardContact c;
        for (std::string* field : {&c.name, &c.email, &c.mobile, &c.home, &c.business}) {
            if (!TakeField(in, *field)) {
                return ChildResult::kFailed;
            }
        }
        read.push_back(std::move(c));
    }
    cards.insert(cards.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return read.empty() ? ChildResult::kFailed : ChildResult::kRead;
}

}  // namespace

VCardReadStatus ReadVCards(std::string_view text, std::vector<VCardContact>& cards,
                           const VCardReadControl& control) {
    if (text.size() > kMaxVCardFileBytes) {
        return VCardReadStatus::kTooLarge;
    }
    const FilteredCards filtered = FilterCards(text);
    if (filtered.tooLongCards > 0) {
        LogError("ReadVCards()",
                 std::to_string(filtered.tooLongCards) + " cards with over-long lines left out");
    }
    const auto deadline = std::chrono::steady_clock::now() + control.timeLimit;
    const std::size_t total = filtered.cardStarts.size();
    bool any = false;
    // A few hundred cards per parse: the parser is never given much at once, each part is bounded
    // in time, and a part it fails on loses only its own cards.
    for (std::size_t first = 0; first < total;) {
        std::size_t last = first + 1;
        while (last < total && last - first < kVCardsPerParse &&
               filtered.cardStarts[last] - filtered.cardStarts[first] < kMaxVCardPartBytes) {
            ++last;
        }
        const std::size_t from = filtered.cardStarts[first];
        const std::size_t to = last < total ? filtered.cardStarts[last] : filtered.text.size();
        const std::string_view part = std::string_view(filtered.text).substr(from, to - from);
        switch (ParseInChild(part, cards, deadline, control.cancelled)) {
            case ChildResult::kRead:
                any = true;
                break;
            case ChildResult::kFailed:
                LogError("ReadVCards()", "The parser failed on cards " + std::to_string(first + 1) + " to " +
                                             std::to_string(last));
                break;
            case ChildResult::kTimedOut:
                return VCardReadStatus::kTimedOut;
            case ChildResult::kCancelled:
                return VCardReadStatus::kCancelled;
        }
        first = last;
        if (control.progress) {
            control.progress(static_cast<int>(first), static_cast<int>(total));
        }
    }
    return any ? VCardReadStatus::kRead : VCardReadStatus::kNoCard;
}

bool ReadVCards(std::string_view text, std::vector<VCardContact>& cards) {
    return ReadVCards(text, cards, VCardReadControl{}) == VCardReadStatus::kRead;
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

VCardReadStatus ReadVCardImport(const std::string& path, bool withEmail, const ContactKeys& known,
                                ContactGroupRecord& group, ImportCounts& counts,
                                const VCardReadControl& control) {
    std::string text;
    std::vector<VCardContact> cards;
    VCardReadStatus status = VCardReadStatus::kNoCard;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxVCardFileBytes) {
        status = VCardReadStatus::kTooLarge;
    } else if (platform::ReadWholeFile(path, text)) {
        status = ReadVCards(text, cards, control);
    }
    if (status != VCardReadStatus::kRead) {
        LogError("ReadVCardImport()",
                 "No vCard read from " + path + " (" + std::to_string(static_cast<int>(status)) + ")");
        return status;
    }
    std::vector<ContactGroupRecord> groups{ContactsWithPhone(cards, withEmail)};
    const int withPhone = static_cast<int>(groups[0].cons.size());
    counts = LeaveOutKnownContacts(groups, known);
    // Cards the parser could not read at all and cards without a phone were not taken.
    counts.skipped = std::max(CountVCards(text), static_cast<int>(cards.size())) - withPhone;
    group = groups.empty() ? ContactGroupRecord{} : std::move(groups[0]);
    return status;
}

std::string VCardFailureText(VCardReadStatus status, const char* noCardText) {
    switch (status) {
        case VCardReadStatus::kTooLarge:
            return kVCardTooLargeText;
        case VCardReadStatus::kTimedOut:
            return kVCardTimedOutText;
        default:
            return noCardText;
    }
}

bool ImportOutlookContacts(const std::string& path, const AddContactsRequest& add, const ContactKeys& known) {
    ContactGroupRecord group;
    ImportCounts counts;
    const VCardReadStatus status = ReadVCardImport(path, false, known, group, counts);
    if (status != VCardReadStatus::kRead) {
        ShowMessageBox(VCardFailureText(status, kNoVCardText), "Quillo", MB_ICONERROR);
        return false;
    }
    ShowMessageBox(ImportSummaryText(counts), "Quillo",
                   counts.skipped > 0 ? MB_ICONWARNING : MB_ICONINFORMATION);
    if (!group.cons.empty()) {
        add({group});
    }
    return true;
}

VCardImportWorker::VCardImportWorker(AddContactsRequest add, Post post)
    : add_(std::move(add)), post_(std::move(post)), listener_(std::make_shared<Listener>()) {}

VCardImportWorker::~VCardImportWorker() {
    Stop();
}

void VCardImportWorker::Cancel() {
    if (stopped_) {
        std::lock_guard<std::mutex> hold(sendLock_);
        stopped_->store(true);
    }
}

void VCardImportWorker::Stop() {
    Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
    stopped_.reset();
}

void VCardImportWorker::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void VCardImportWorker::SetListener(Listener listener) {
    *listener_ = std::move(listener);
}

void VCardImportWorker::Start(const std::string& path, ContactKeys known, AddressBook book) {
    Stop();
    stopped_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread(&VCardImportWorker::Run, this, path, std::move(known), book, stopped_);
}

void VCardImportWorker::Tell(int done, int total, bool finished) {
    if (!post_) {
        return;
    }
    // The listener belongs to the window: a task that arrives after the worker is gone does nothing.
    post_([listener = std::weak_ptr<Listener>(listener_), done, total, finished] {
        if (const auto alive = listener.lock(); alive && *alive) {
            (*alive)(done, total, finished);
        }
    });
}

void VCardImportWorker::Run(std::string path, ContactKeys known, AddressBook book,
                            std::shared_ptr<std::atomic<bool>> stopped) {
    const bool outlookExpress = book == AddressBook::kOutlookExpress;
    const std::string caption = outlookExpress ? "Quillo 提示" : "Quillo";
    VCardReadControl control;
    control.cancelled = stopped.get();
    control.progress = [this, &stopped](int done, int total) {
        if (!stopped->load()) {
            Tell(done, total, false);
        }
    };
    ContactGroupRecord group;
    ImportCounts counts;
    const VCardReadStatus status = ReadVCardImport(path, outlookExpress, known, group, counts, control);
    if (status != VCardReadStatus::kRead) {
        if (!stopped->load() && post_) {
            const std::string text =
                VCardFailureText(status, outlookExpress ? kOutlookExpressFailure : kNoVCardText);
            const unsigned icon = outlookExpress ? MB_ICONINFORMATION : MB_ICONERROR;
            Tell(0, 0, true);
            post_([text, caption, icon] { ShowMessageBox(text, caption, icon); });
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
        Tell(0, 0, true);
        post_([summary, caption, icon] { ShowMessageBox(summary, caption, icon); });
    }
}
