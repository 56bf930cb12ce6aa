// Leak reports the IM tests do not own: gloox 1.0.24 frees its GnuTLS credentials on every
// disconnect but not when its TLS object is destroyed, so each XMPP client leaves one set (with
// the parsed system CAs) behind at exit (the session keeps one client for the whole run); and
// its SCRAM-PLUS login does not free the 12-byte channel-binding datum GnuTLS hands it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:gnutls_certificate_allocate_credentials\n"
           "leak:gnutls_certificate_set_x509_system_trust\n"
           "leak:gnutls_certificate_set_x509_trust_file\n"
           "leak:gnutls_session_channel_binding\n";
}
