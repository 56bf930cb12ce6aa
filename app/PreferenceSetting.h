// The user's preferences and the network parameters of the run, with the settings file
// "PRESET.DAT" (section "SETTINGS") in the data folder.
//
// The file is an INI file in the GBK byte form. The phone number, user name and password are
// stored enciphered (CredentialCipher). Two stored forms are read:
//   - the classic form: the 48-byte ciphertext up to its first zero byte, CR/LF escaped;
//   - "!DES3!" followed by the whole 48-byte ciphertext in hexadecimal, written only for a
//     credential the classic form cannot carry (a zero byte in the ciphertext, a trailing blank
//     or tab, or an escape sequence in it), so that every credential comes back as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/Ini.h"

inline constexpr const char* kSettingsFileName = "PRESET.DAT";
inline constexpr const char* kSettingsSection = "SETTINGS";
inline constexpr const char* kProgramVersion = "2.0.112.1810";

class PreferenceSetting {
public:
    // The settings file in the data folder (created empty and private when missing).
    PreferenceSetting();
    // The settings file at an explicit path (created empty and private when missing).
    explicit PreferenceSetting(std::string filePath);
    virtual ~PreferenceSetting();
    PreferenceSetting(const PreferenceSetting&) = default;
    PreferenceSetting& operator=(const PreferenceSetting&) = default;

    // Reads the file; missing keys take their defaults. False when the file cannot be read, or
    // when it is damaged (not an INI text with the section "SETTINGS"): its bytes are then kept
    // as "PRESET.DAT.bad" beside it and the file is written anew with the defaults. A file that
    // cannot be kept aside is left untouched.
    bool LoadPreferences();
    // The same from records already read (what LoadPreferences does after reading the file).
    void LoadFromRecords(const std::vector<IniRecord>& records);
    // Writes every stored key with one atomic rewrite of the file. False when the file does not
    // exist or cannot be written; the file is then unchanged.
    bool SavePreferences() const;
    // The records SavePreferences writes, applied to the records given.
    void StoreInto(std::vector<IniRecord>& records) const;

    // For "host:port": SipServerIp, SipDomain and StunServer get the host's address, SipServerPort
    // the port. A text without ":" or with a port that is not a number 0-65535 changes nothing
    // (false).
    bool SetSipServerAddress(const std::string& text);

    // The stored text of a credential, and the credential of a stored text.
    std::string EncipherCredential(const std::string& credential) const;
    std::string DecipherCredential(const std::string& stored) const;

    std::string ProgramVersion = kProgramVersion;
    std::string FilePath;
    std::string CellPhone;
    int HasCellPhone = 0;
    std::string UserName;
    std::string Password;
    std::string city;
    bool HasUserName = false;
    bool RememberPassword = false;
    bool AutoAddDialedNumber = false;
    bool AutoRun = false;
    bool CallType = false;
    std::uint16_t LocalSipPort = 5060;
    std::string SipDomain;
    std::string SipServerIp;
    std::uint16_t SipServerPort = 5060;
    std::uint16_t AudioPort = 22000;
    std::uint16_t VideoPort = 18000;
    std::uint16_t T1 = 1000;
    bool StunOption = true;
    bool StunMapped = false;
    std::string StunServer = SipServerIp;
    std::uint16_t StunPort = 3478;
    std::string SUPER_HTTP_SEVER;
    // The credential cipher's key (first 16 bytes used). Not stored in the file.
    std::string CredentialKey = "PoRtUmB";

private:
    void CreateFileIfMissing() const;
};

// The main window's settings; set once by its constructor, read everywhere.
extern PreferenceSetting* g_settings;
