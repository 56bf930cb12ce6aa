// Bounds on what the XMPP server sends, checked on the decrypted stream before the library's
// parser sees it. The library builds every stanza as a tree of tags and copies, prints and frees
// it by recursion, so a stanza nested tens of thousands of levels deep (or endless) would run the
// receive thread out of stack or memory.
//
//   <stream:stream ...>          depth 1 (a stream restart after TLS or SASL starts again here)
//     <iq><query><item/></query></iq>   one stanza: depth 2 and below, its bytes counted
//
// The meter follows the markup across any split into pieces: tags, quoted attribute values,
// "<?...>" and "<!...>" constructs, and self-closing tags, which do not nest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The deepest real stanza (a directory search result or a vCard) nests about seven levels.
inline constexpr int kMaxStanzaDepth = 64;
// A stanza of our own protocol is a few kilobytes; a vCard with a photo some hundreds.
inline constexpr std::size_t kMaxStanzaBytes = 1u << 20;

class XmppStreamMeter {
public:
    // False once the stream has passed a bound (and from then on); Problem() says which.
    bool Feed(std::string_view data);
    // Starts over, for a new connection.
    void Reset() { *this = XmppStreamMeter(); }
    const std::string& Problem() const { return problem_; }

private:
    enum class State { text, tagStart, name, inTag, skip };
    void EndTag();
    bool Fail(const std::string& problem);

    State state_ = State::text;
    char quote_ = 0;
    char previous_ = 0;
    bool closing_ = false;
    std::string name_;
    int depth_ = 0;
    std::size_t stanzaBytes_ = 0;
    std::string problem_;
};
