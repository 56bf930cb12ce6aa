// The program's own singly linked list {head, tail, count}: append a copy, count, remove at a
// 1-based position, clear. The list owns its nodes.
#pragma once

#include <cstddef>
#include <utility>

template <typename T>
class CMyChain {
public:
    struct Node {
        T value;
        Node* next = nullptr;
    };

    CMyChain() = default;
    CMyChain(const CMyChain& other) {
        for (const Node* n = other.head_; n; n = n->next) {
            Append(n->value);
        }
    }
    CMyChain& operator=(const CMyChain& other) {
        if (this != &other) {
            CMyChain copy(other);
            Swap(copy);
        }
        return *this;
    }
    virtual ~CMyChain() { Clear(); }

    void Append(const T& value) {
        Node* node = new Node{value, nullptr};
        if (tail_) {
            tail_->next = node;
        } else {
            head_ = node;
        }
        tail_ = node;
        ++count_;
    }
    int Count() const { return count_; }

    // False for a position below 1 or past the end.
    bool RemoveAt(int position) {
        if (position < 1 || position > count_) {
            return false;
        }
        Node* prev = nullptr;
        Node* node = head_;
        for (int i = 1; i < position; ++i) {
            prev = node;
            node = node->next;
        }
        (prev ? prev->next : head_) = node->next;
        if (node == tail_) {
            tail_ = prev;
        }
        delete node;
        --count_;
        return true;
    }
    void Clear() {
        while (head_) {
            Node* next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = nullptr;
        count_ = 0;
    }

    // Walks the values in order; f returns false to stop. Gives the 1-based position it stopped
    // at, or 0 when it ran to the end.
    template <typename F>
    int Find(F&& f) {
        int position = 1;
        for (Node* n = head_; n; n = n->next, ++position) {
            if (f(n->value)) {
                return position;
            }
        }
        return 0;
    }
    T* At(int position) {
        int i = 1;
        for (Node* n = head_; n; n = n->next, ++i) {
            if (i == position) {
                return &n->value;
            }
        }
        return nullptr;
    }
    template <typename F>
    void ForEach(F&& f) {
        for (Node* n = head_; n; n = n->next) {
            f(n->value);
        }
    }
    template <typename F>
    void ForEach(F&& f) const {
        for (const Node* n = head_; n; n = n->next) {
            f(n->value);
        }
    }
    const Node* Head() const { return head_; }
    const Node* Tail() const { return tail_; }

private:
    void Swap(CMyChain& other) {
        std::swap(head_, other.head_);
        std::swap(tail_, other.tail_);
        std::swap(count_, other.count_);
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
