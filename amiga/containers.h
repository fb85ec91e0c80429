// containers.h - the text and the list that pellmor-scan's record and writers hold their values
// in on the Amiga, where no C++ library is linked.
//
// Only the members the record and the writers use, with std::string's and std::vector's meaning.
// Their memory comes from the layer's calloc and goes back through free. Where calloc has none
// left, a text or a list keeps what it held, and out_of_container_memory() says so from then on,
// so that the program can refuse a record rather than write one that lost part of its values.
#ifndef PELLMOR_AMIGA_CONTAINERS_H
#define PELLMOR_AMIGA_CONTAINERS_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

/// True once a text or a list could not grow for want of memory.
bool out_of_container_memory();

/// Records that a text or a list could not grow.
void note_container_memory_short();

/// A text of bytes, zero-terminated, as std::string holds one.
class AmigaText {
  public:
    AmigaText() = default;
    AmigaText(const char* text) { append(text, std::strlen(text)); }
    AmigaText(std::size_t n, char c) {
        if (reserve(n)) {
            std::memset(bytes_, c, n);
            set_size(n);
        }
    }
    AmigaText(const AmigaText& other) { append(other.data(), other.size()); }
    AmigaText(AmigaText&& other) noexcept
        : bytes_(other.bytes_), size_(other.size_), capacity_(other.capacity_) {
        other.bytes_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    ~AmigaText() { std::free(bytes_); }

    AmigaText& operator=(const AmigaText& other) {
        if (this != &other) {
            clear();
            append(other.data(), other.size());
        }
        return *this;
    }
    AmigaText& operator=(AmigaText&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    AmigaText& operator=(const char* text) {
        clear();
        return append(text, std::strlen(text));
    }

    AmigaText& append(const char* text, std::size_t n) {
        if (n > 0 && reserve(size_ + n)) {
            std::memcpy(bytes_ + size_, text, n);
            set_size(size_ + n);
        }
        return *this;
    }
    AmigaText& operator+=(const AmigaText& text) { return append(text.data(), text.size()); }
    AmigaText& operator+=(const char* text) { return append(text, std::strlen(text)); }
    /// A byte where there is room for it, without the call of a copy: the texts of a record are
    /// made a byte at a time, and a 68000 spent seconds over a crafted slave's.
    AmigaText& operator+=(char c) {
        if (size_ + 1 >= capacity_)
            return append(&c, 1);
        bytes_[size_] = c;
        set_size(size_ + 1);
        return *this;
    }

    /// Room for `n` bytes and the zero after them; false where there is no memory for it.
    bool reserve(std::size_t n) {
        if (n < capacity_)
            return true;
        std::size_t grown = capacity_ < 16 ? 16 : capacity_ * 2;
        while (grown <= n)
            grown *= 2;
        auto* bytes = static_cast<char*>(std::calloc(grown, 1));
        if (bytes == nullptr) {
            note_container_memory_short();
            return false;
        }
        if (bytes_ != nullptr)
            std::memcpy(bytes, bytes_, size_);
        std::free(bytes_);
        bytes_ = bytes;
        capacity_ = grown;
        return true;
    }
    /// Cut to `n` bytes, or lengthened with zero bytes.
    void resize(std::size_t n) {
        if (n > size_ && !reserve(n))
            return;
        if (n > size_)
            std::memset(bytes_ + size_, 0, n - size_);
        if (bytes_ != nullptr)
            set_size(n);
    }
    void clear() { resize(0); }

    const char* data() const { return bytes_ != nullptr ? bytes_ : ""; }
    char* data() { return bytes_ != nullptr ? bytes_ : empty_; }
    const char* c_str() const { return data(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t i) const { return bytes_[i]; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size_; }

  private:
    void set_size(std::size_t n) {
        size_ = n;
        bytes_[n] = '\0';
    }

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    char empty_[1] = {};
};

/// A list of values in order, as std::vector holds them.
template <typename T>
class AmigaList {
  public:
    AmigaList() = default;
    explicit AmigaList(std::size_t n) { resize(n); }
    AmigaList(const AmigaList& other) { append_copies(other); }
    AmigaList(AmigaList&& other) noexcept
        : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
        other.items_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    ~AmigaList() {
        clear();
        std::free(items_);
    }

    AmigaList& operator=(const AmigaList& other) {
        if (this != &other) {
            clear();
            append_copies(other);
        }
        return *this;
    }
    AmigaList& operator=(AmigaList&& other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Arguments>
    void emplace_back(Arguments&&... arguments) {
        if (reserve(size_ + 1))
            new (items_ + size_++) T(std::forward<Arguments>(arguments)...);
    }
    /// Cut to `n` items, or lengthened with items made by T's default constructor.
    void resize(std::size_t n) {
        while (size_ > n)
            items_[--size_].~T();
        if (n > size_ && reserve(n)) {
            while (size_ < n)
                new (items_ + size_++) T();
        }
    }
    void assign(std::size_t n, const T& item) {
        clear();
        if (reserve(n)) {
            while (size_ < n)
                new (items_ + size_++) T(item);
        }
    }
    template <typename Iterator>
    void assign(Iterator from, Iterator to) {
        clear();
        for (; from != to; ++from)
            push_back(*from);
    }
    void clear() { resize(0); }
    void shrink_to_fit() {
        if (size_ == 0) {
            std::free(items_);
            items_ = nullptr;
            capacity_ = 0;
        }
    }
    bool reserve(std::size_t n) {
        if (n <= capacity_)
            return true;
        std::size_t grown = capacity_ < 4 ? 4 : capacity_ * 2;
        while (grown < n)
            grown *= 2;
        auto* items = static_cast<T*>(std::calloc(grown, sizeof(T)));
        if (items == nullptr) {
            note_container_memory_short();
            return false;
        }
        for (std::size_t i = 0; i < size_; ++i) {
            new (items + i) T(std::move(items_[i]));
            items_[i].~T();
        }
        std::free(items_);
        items_ = items;
        capacity_ = grown;
        return true;
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + size_; }

  private:
    void append_copies(const AmigaList& other) {
        if (reserve(other.size_)) {
            for (const T& item : other)
                new (items_ + size_++) T(item);
        }
    }

    T* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

#endif
