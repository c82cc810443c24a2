#pragma once
// The HTML that one tag stands for, built piece by piece before it is written: appends of literals
// copy a length known when compiling, so a rule's fixed texts cost a few moves each.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class Fragment {
public:
    Fragment() = default;
    Fragment(const Fragment&) = delete;
    Fragment& operator=(const Fragment& other) { return *this = other.view(); }

    template <size_t N> [[gnu::always_inline]] Fragment& operator+=(const char (&literal)[N]) {
        append(literal, N - 1);
        return *this;
    }
    // The first literal when first is true, else the second.
    template <size_t N, size_t M>
    [[gnu::always_inline]] void appendEither(bool first, const char (&a)[N], const char (&b)[M]) {
        if (first)
            append(a, N - 1);
        else
            append(b, M - 1);
    }
    Fragment& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    Fragment& operator+=(char c) {
        append(&c, 1);
        return *this;
    }
    Fragment& operator=(std::string_view text) {
        m_size = 0;
        return *this += text;
    }
    template <size_t N> Fragment& operator=(const char (&literal)[N]) {
        m_size = 0;
        return *this += literal;
    }

    void clear() { m_size = 0; }
    size_t size() const { return m_size; }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    // An empty view may carry no pointer at all, which memcpy must not be given.
    [[gnu::always_inline]] void append(const char* data, size_t length) {
        if (length == 0) return;
        if (length > m_capacity - m_size) grow(length);
        std::memcpy(m_data.get() + m_size, data, length);
        m_size += length;
    }
    void grow(size_t length) {
        const size_t capacity = std::max(m_capacity * 2, m_size + length);
        std::unique_ptr<char[]> data(new char[capacity]);
        std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    size_t m_capacity = 4096;
    std::unique_ptr<char[]> m_data{new char[m_capacity]}; // written before it is read: no zeroing
    size_t m_size = 0;
};
