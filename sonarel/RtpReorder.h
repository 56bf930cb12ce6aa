// Puts arriving RTP packets back in sequence order in the receiving thread itself, without a
// timer or a thread of its own: a packet waits only for later packets to arrive, never for time.
//
//   in order (seq == next)   -> passed on at once, with any held packets that now follow
//   ahead of a gap           -> held; once more than `depth` are held, the gap is given up as lost
//   behind next (late, dup)  -> dropped
//   a jump of more than kRestart either way, or a new SSRC -> the held packets go, the stream
//                               restarts at this packet (a new source, or the sender's restart)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Item>
class RtpReorder {
public:
    static constexpr int kRestart = 100;  // packets (2 s of 20 ms audio)

    explicit RtpReorder(size_t depth = 3) : depth_(depth) {}

    void SetDepth(size_t depth) { depth_ = depth; }

    // One arriving packet. Items to pass on are appended to `out` in order; items that are too
    // late or repeated are appended to `dropped`.
    void Push(uint16_t seq, uint32_t ssrc, Item item, std::vector<Item>& out, std::vector<Item>& dropped) {
        if (!started_ || ssrc != ssrc_) {
            Drain(out);
            started_ = true;
            ssrc_ = ssrc;
            next_ = seq;
        }
        const int16_t ahead = static_cast<int16_t>(seq - next_);
        if (ahead < -kRestart || ahead > kRestart) {
            Drain(out);
            next_ = seq;
        } else if (ahead < 0) {
            dropped.push_back(item);
            return;
        }
        const uint16_t key = static_cast<uint16_t>(seq - next_);
        auto at = held_.begin();
        while (at != held_.end() && static_cast<uint16_t>(at->seq - next_) < key) {
            ++at;
        }
        if (at != held_.end() && at->seq == seq) {
            dropped.push_back(item);
            return;
        }
        held_.insert(at, Held{seq, item});
        Release(out);
    }

    // Everything held, in order (end of stream).
    void Drain(std::vector<Item>& out) {
        for (const Held& h : held_) {
            out.push_back(h.item);
            next_ = static_cast<uint16_t>(h.seq + 1);
        }
        held_.clear();
    }

    // Forgets the stream (after a flush); the held items are handed back.
    void Reset(std::vector<Item>& released) {
        for (const Held& h : held_) {
            released.push_back(h.item);
        }
        held_.clear();
        started_ = false;
    }

    size_t held() const { return held_.size(); }

private:
    struct Held {
        uint16_t seq;
        Item item;
    };

    void Release(std::vector<Item>& out) {
        while (!held_.empty()) {
            if (held_.front().seq == next_) {
                out.push_back(held_.front().item);
                held_.erase(held_.begin());
                ++next_;
            } else if (held_.size() > depth_) {
                next_ = held_.front().seq;  // the missing packets are lost
            } else {
                break;
            }
        }
    }

    size_t depth_;
    bool started_ = false;
    uint16_t next_ = 0;
    uint32_t ssrc_ = 0;
    std::vector<Held> held_;
};
