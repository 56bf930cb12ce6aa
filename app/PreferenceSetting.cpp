// Settings file load and save, and the credential stored forms.
#include "app/PreferenceSetting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "Common/TextConversion.h"
#include "app/CredentialCipher.h"
#include "app/DataFolder.h"
#include "app/LineBreakEscape.h"
#include "app/Log.h"
#include "app/ResolveHost.h"
#include "platform/AtomicFile.h"
#include "platform/HexDigits.h"
#include "platform/OwnFile.h"

PreferenceSetting* g_settings = nullptr;

namespace {

// Each credential is enciphered as exactly 48 bytes: its GBK form is cut, or padded with zeros, to
// that size.
constexpr std::size_t kCredentialBytes = 48;
// With 96 hex digits after this prefix, a hexadecimal stored text is always 102 characters long.
constexpr const char* kHexFormPrefix = "!DES3!";
// The city used when the file has no city key.
constexpr const char* kDefaultCity = "深圳";

std::string ToFile(const std::string& utf8) {
    return Utf8ToGbkLenient(utf8);
}
// The file is GBK; text that is not (edited by hand, say) is read leniently rather than lost.
std::string FromFile(const std::string& bytes) {
    // A strict decode comes first; only bytes it rejects go through the lenient one.
    if (auto text = GbkToUtf8(bytes)) {
        return *text;
    }
    return GbkToUtf8Lenient(bytes);
}

std::string ToHex(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        platform::AppendHexByte(out, bytes[i]);
    }
    return out;
}

// The 48 ciphertext bytes of the hexadecimal form, or false for any other text.
bool ParseHexForm(const std::string& stored, std::uint8_t (&cipher)[kCredentialBytes]) {
    const std::size_t prefix = std::strlen(kHexFormPrefix);
    // Any other length or prefix means the classic form, and the caller falls back to reading it
    // that way.
    if (stored.size() != prefix + 2 * kCredentialBytes || stored.compare(0, prefix, kHexFormPrefix) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < kCredentialBytes; ++i) {
        const int byte = platform::HexByteValue(stored[prefix + 2 * i], stored[prefix + 2 * i + 1]);
        // A single non-hex digit rejects the whole text, even after some bytes of cipher were
        // already filled.
        if (byte < 0) {
            return false;
        }
        cipher[i] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

// Why the file's text is not a settings file, or empty when it is one. An empty file (a first
// start) and one of comments only are settings files that set nothing.
std::string DamageOf(const std::string& text, const std::vector<IniRecord>& records) {
    // A zero byte cannot come from a settings text, so it counts as damage before any line is
    // looked at.
    if (text.find('\0') != std::string::npos) {
        return "it holds zero bytes";
    }
    bool entries = false;
    bool section = false;
    for (const IniRecord& record : records) {
        // Verbatim records with text are lines the parser could not classify; empty verbatim
        // records are blank lines and pass.
        if (record.verbatim && !record.line.empty()) {
            return "a line is neither a section, an entry nor a comment";
        }
        if (!record.verbatim) {
            entries = true;
            // Only the section header record has an empty key; for example "[OTHER]" with "x=1"
            // has entries but no SETTINGS header and is damaged, while a file of blank lines and
            // comments is not.
            section = section || (record.key.empty() && record.section == kSettingsSection);
        }
    }
    return entries && !section ? "it has no section SETTINGS" : "";
}

}  // namespace

PreferenceSetting::PreferenceSetting() : PreferenceSetting(GetDataFolder() + "/" + kSettingsFileName) {}

PreferenceSetting::PreferenceSetting(std::string filePath) : FilePath(std::move(filePath)) {
    CreateFileIfMissing();
}

PreferenceSetting::~PreferenceSetting() = default;

void PreferenceSetting::CreateFileIfMissing() const {
    // The file holds credentials: private, and never a link to a file of someone else's.
    const int fd = platform::OpenOwnFile(FilePath, O_WRONLY | O_APPEND, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

std::string PreferenceSetting::EncipherCredential(const std::string& credential) const {
    // The credential is cut to 48 GBK bytes; the rest of plain stays zero up to 64, so plain also
    // reads back as a terminated string.
    const std::string bytes = ToFile(TruncateToGbkBytes(credential, kCredentialBytes));
    std::uint8_t plain[64] = {};
    std::uint8_t cipher[64] = {};
    std::memcpy(plain, bytes.data(), std::min(bytes.size(), kCredentialBytes));
    // All 48 bytes are enciphered, padding included, so the ciphertext length never depends on the
    // credential's length.
    CredentialCipher(CredentialKey).Run(plain, cipher, false, kCredentialBytes);

    // The classic form when it carries this credential: what the file line reads back as (the
    // reader trims blanks and tabs from the end) must decipher to the same credential.
    const std::string classic(reinterpret_cast<const char*>(cipher));
    // The classic text stops at the first zero byte of cipher; the zeroed bytes 48 to 63 guarantee
    // that a terminator exists.
    std::string escaped;
    EscapeLineBreaks(escaped, classic);
    const std::string readBack = Ini::Trim(escaped);
    // Both checks are needed: trimming would lose a trailing blank or tab, and a zero byte inside
    // the ciphertext cuts the classic text short, so it would decipher to something else.
    if (readBack == escaped &&
        DecipherCredential(readBack) == FromFile(std::string(reinterpret_cast<const char*>(plain)))) {
        return escaped;
    }
    // The hexadecimal form holds all 48 ciphertext bytes, which DecipherCredential recognises by
    // the prefix and the length.
    return kHexFormPrefix + ToHex(cipher, kCredentialBytes);
}

std::string PreferenceSetting::DecipherCredential(const std::string& stored) const {
    std::uint8_t cipher[64] = {};
    std::size_t length = 0;
    if (ParseHexForm(stored, reinterpret_cast<std::uint8_t(&)[kCredentialBytes]>(cipher))) {
        length = kCredentialBytes;
    } else {
        std::string raw;
        // In the classic form, line breaks are unescaped back to raw ciphertext; at most 48 bytes
        // are used and the rest of cipher stays zero.
        UnescapeLineBreaks(raw, stored);
        length = std::min(raw.size(), kCredentialBytes);
        std::memcpy(cipher, raw.data(), length);
    }
    // An empty stored text, which StoreInto writes for a flag that is off, gives an empty
    // credential without running the cipher.
    if (length == 0) {
        return {};
    }
    std::uint8_t plain[64] = {};
    CredentialCipher(CredentialKey).Run(cipher, plain, true, static_cast<int>(length));
    // The plaintext ends at its first zero byte, which drops the padding added when it was
    // enciphered.
    return FromFile(std::string(reinterpret_cast<const char*>(plain)));
}

bool PreferenceSetting::LoadPreferences() {
    std::string text;
    // A missing or unreadable file still leaves every field at its default.
    if (!platform::ReadWholeFile(FilePath, text)) {
        LoadFromRecords({});
        return false;
    }
    std::vector<IniRecord> records = Ini::ParseRecords(text);
    const std::string damage = DamageOf(text, records);
    if (damage.empty()) {
        LoadFromRecords(records);
        return true;
    }
    // The next save would mix the defaults into the damaged text; keep the bytes for the user
    // first, then start again from the defaults.
    LoadFromRecords({});
    const std::string kept = FilePath + ".bad";
    // The damaged bytes go to the .bad copy before the settings file is touched, so a failure here
    // leaves the settings file as it was.
    if (!platform::WriteFileAtomically(kept, text, 0600)) {
        LogError("PreferenceSetting::LoadPreferences()",
                 FilePath + " is damaged (" + damage + ") and cannot be kept aside; defaults are used");
        return false;
    }
    records.clear();
    // The records are rebuilt only from the defaults just loaded, so nothing of the damaged text
    // is written back.
    StoreInto(records);
    Ini::SaveRecords(FilePath, records);
    LogError("PreferenceSetting::LoadPreferences()",
             FilePath + " is damaged (" + damage + "); it is kept as " + kept + " and defaults are used");
    return false;
}

void PreferenceSetting::LoadFromRecords(const std::vector<IniRecord>& records) {
    const std::string section = kSettingsSection;
    const auto text = [&](const char* key, const std::string& fallback) {
        const IniRecord* record = Ini::Find(records, key, section);
        return record ? FromFile(record->value) : fallback;
    };
    const auto credential = [&](const char* key) {
        return DecipherCredential(Ini::GetStringIn(records, key, section, ""));
    };
    (void)text("Version", "");  // read, not used: the program's own version is what counts
    city = text("city", kDefaultCity);
    CellPhone = credential("CellPhone");
    UserName = credential("UserName");
    Password = credential("Password");
    // A non-empty credential turns its flag on; an empty one leaves the flag as it was before the
    // load.
    if (!CellPhone.empty()) {
        HasCellPhone = 1;
    }
    if (!UserName.empty()) {
        HasUserName = true;
    }
    if (!Password.empty()) {
        RememberPassword = true;
    }
    T1 = static_cast<std::uint16_t>(Ini::GetIntIn(records, "T1", section, 1000));
    StunOption = Ini::GetBoolIn(records, "StunOption", section, true);
    SUPER_HTTP_SEVER = text("SUPER_HTTP_SEVER", "");
    AutoAddDialedNumber = Ini::GetBoolIn(records, "AutoAddDialedNumber", section, true);
    CallType = Ini::GetBoolIn(records, "CallType", section, true);
    AutoRun = Ini::GetBoolIn(records, "AutoRun", section, false);
}

void PreferenceSetting::StoreInto(std::vector<IniRecord>& records) const {
    const std::string section = kSettingsSection;
    const auto set = [&](const char* key, const std::string& value) {
        Ini::SetStringIn(records, key, value, section);
    };
    // Flags are stored as "1" and "0".
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    set("Version", ToFile(ProgramVersion));
    set("city", ToFile(city));
    set("CellPhone", HasCellPhone ? EncipherCredential(CellPhone) : "");
    set("UserName", HasUserName ? EncipherCredential(UserName) : "");
    set("Password", RememberPassword ? EncipherCredential(Password) : "");
    set("T1", std::to_string(T1));
    set("StunOption", flag(StunOption));
    set("AutoAddDialedNumber", flag(AutoAddDialedNumber));
    set("CallType", flag(CallType));
    set("AutoRun", flag(AutoRun));
}

bool PreferenceSetting::SavePreferences() const {
    std::vector<IniRecord> records;
    // Reading the file first keeps every record StoreInto does not set, such as other sections, in
    // the rewritten file.
    if (!Ini::LoadRecords(FilePath, records)) {
        return false;  // the file must exist, as for every INI setter
    }
    StoreInto(records);
    return Ini::SaveRecords(FilePath, records);
}

bool PreferenceSetting::SetSipServerAddress(const std::string& text) {
    // The first colon splits host from port, so "host:5060" gives the host "host" and the port
    // 5060.
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string portText = text.substr(colon + 1);
    unsigned port = 0;
    // from_chars accepts no sign or blank, and end must reach the end of the text, so "50x" and
    // "-1" are refused; 70000 parses but fails the range check.
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port > 65535) {
        return false;
    }
    // The host is resolved only after the port is valid, so a false return changes no field.
    const std::string address = ResolveHostToIPv4(text.substr(0, colon));
    SipServerIp = address;
    SipDomain = address;
    StunServer = address;
    SipServerPort = static_cast<std::uint16_t>(port);
    return true;
}
