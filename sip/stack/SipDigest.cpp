// Digest computation and challenge parsing.
#include "sip/stack/SipDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sip/stack/SipRandom.h"

namespace {

// Compares byte by byte after std::tolower, going through unsigned char so that bytes above 127
// stay in range. A length mismatch returns false before any byte is read.
bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips anything std::isspace accepts, CR and LF included, from both ends. An all-blank view
// comes back empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

// Walks qop as a comma list and trims each token. For example "auth-int, auth" first tests
// "auth-int", which fails, then " auth", which is trimmed to "auth" and returns true. An empty qop
// never enters the loop and gives false.
bool DigestChallenge::OffersQopAuth() const {
    std::string_view rest = qop;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (IEquals(Trim(rest.substr(0, comma)), "auth")) {
            return true;
        }
        // The last token has no comma after it. Without this break, comma + 1 would wrap npos to 0
        // and the loop would never end.
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// An absent algorithm counts as MD5. The name is matched ignoring case, so "md5" passes and
// "SHA-256" does not.
bool DigestChallenge::AlgorithmSupported() const {
    return algorithm.empty() || IEquals(algorithm, "MD5");
}

// The reset comes first so that a false return leaves default fields rather than those of an
// earlier challenge. A record without a nonce is refused even when it decodes.
bool DigestChallengeFromRecord(SChallenge& record, DigestChallenge& out) {
    out = DigestChallenge{};
    if (record.Decode() != 0 || record.nonce.Empty()) {
        return false;
    }
    out.realm = record.realm.Str();
    out.nonce = record.nonce.Str();
    out.opaque = record.opaque.Str();
    out.qop = record.qop.Str();
    out.algorithm = record.algorithm.Str();
    out.stale = record.stale;
    return true;
}

// Each digest byte is printed as two lowercase hex digits, so an MD5 of 16 bytes gives 32
// characters.
std::string Md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

DigestAnswer ComputeDigestAnswer(const DigestChallenge& challenge, std::string_view username,
                                 std::string_view password, std::string_view method, std::string_view uri,
                                 unsigned nonceCount, std::string_view cnonce) {
    DigestAnswer a;
    a.username = username;
    a.realm = challenge.realm;
    a.nonce = challenge.nonce;
    a.uri = uri;
    a.algorithm = "MD5";
    a.opaque = challenge.opaque;
    // HA1 = MD5(username:realm:password), using the challenge's realm.
    const std::string ha1 =
        Md5Hex(std::string(username) + ":" + challenge.realm + ":" + std::string(password));
    // HA2 = MD5(method:uri). The uri must be the exact Request-URI text sent, which is why
    // FillRecord stores it raw.
    const std::string ha2 = Md5Hex(std::string(method) + ":" + std::string(uri));
    // With qop=auth the response is MD5(HA1:nonce:nc:cnonce:auth:HA2). Otherwise it is the older
    // MD5(HA1:nonce:HA2) form, and qop, cnonce and nc stay empty.
    if (challenge.OffersQopAuth()) {
        a.qop = "auth";
        a.cnonce = cnonce.empty() ? SipRandom::HexToken(8) : std::string(cnonce);
        char nc[9];
        // Eight zero-padded lowercase hex digits: a nonceCount of 1 gives "00000001", and 26 gives
        // "0000001a".
        std::snprintf(nc, sizeof nc, "%08x", nonceCount);
        a.nc = nc;
        a.response = Md5Hex(ha1 + ":" + a.nonce + ":" + a.nc + ":" + a.cnonce + ":" + a.qop + ":" + ha2);
    } else {
        a.response = Md5Hex(ha1 + ":" + a.nonce + ":" + ha2);
    }
    return a;
}

// username, realm, nonce, uri and response are quoted. algorithm, qop and nc follow unquoted, as
// ExtraParams writes them.
std::string DigestAnswer::HeaderValue() const {
    return "Digest username=\"" + username + "\",realm=\"" + realm + "\",nonce=\"" + nonce + "\",uri=\"" +
           uri + "\",response=\"" + response + "\"" + ExtraParams();
}

std::string DigestAnswer::ExtraParams() const {
    std::string v = ",algorithm=" + algorithm;
    if (!opaque.empty()) {
        v += ",opaque=\"" + opaque + "\"";
    }
    if (!qop.empty()) {
        v += ",qop=" + qop + ",cnonce=\"" + cnonce + "\",nc=" + nc;
    }
    return v;
}

void DigestAnswer::FillRecord(SAuthorization& record) const {
    record.username.Assign(username);
    record.realm.Assign(realm);
    record.nonce.Assign(nonce);
    // The Request-URI exactly as sent: the digest was computed over this text.
    record.uri.text.Assign(uri);
    record.uri.raw = true;
    record.response.Assign(response);
    record.algorithm.Assign(algorithm);
    record.opaque.Assign(opaque);
    record.qop.Assign(qop);
    // cnonce and nc go into the record only together with qop, matching what ExtraParams writes.
    record.cnonce.Assign(qop.empty() ? std::string() : cnonce);
    record.nc.Assign(qop.empty() ? std::string() : nc);
}

std::string MaskDigestResponses(std::string_view message) {
    std::string out(message);
    size_t pos = 0;
    while (true) {
        // Case-insensitive search for response=
        size_t found = std::string::npos;
        // The number 9 is the length of "response=". The scan starts at pos, so text that was
        // already masked is not searched again.
        for (size_t i = pos; i + 9 <= out.size(); ++i) {
            if (IEquals(std::string_view(out).substr(i, 9), "response=")) {
                // Only a parameter name, not part of a longer word.
                if (i == 0 || out[i - 1] == ',' || out[i - 1] == ' ' || out[i - 1] == '\t') {
                    found = i;
                    break;
                }
            }
        }
        if (found == std::string::npos) {
            break;
        }
        size_t start = found + 9;
        size_t end = start;
        // A quoted value is masked up to its closing quote, and the quotes are kept. An
        // unterminated one is masked up to the end of its line or of the text.
        if (start < out.size() && out[start] == '"') {
            ++start;
            end = out.find('"', start);
            if (end == std::string::npos) {
                end = out.find_first_of("\r\n", start);
                if (end == std::string::npos) {
                    end = out.size();
                }
            }
        } else {
            // An unquoted value ends at a comma, a line break or a blank.
            end = out.find_first_of(",\r\n \t", start);
            if (end == std::string::npos) {
                end = out.size();
            }
        }
        out.replace(start, end - start, "***");
        // The scan resumes past "***". For example response="abc" becomes response="***", and the
        // next search starts after it.
        pos = start + 3;
    }
    return out;
}
