#pragma once

#include <QtGlobal>

#include <memory>
#include <utility>

// A part something is built with, held by reference. It has no empty state and no default: a
// struct of parts that leaves one out does not compile, and nothing needs to ask whether it is
// there. Unlike a reference member it can be pointed elsewhere, so a test swaps a single part of
// a set it was handed.
template <class T> class Part {
public:
    Part(T &part) : m_part(&part) {} // NOLINT: converts on purpose
    Part(T &&) = delete;

    T &operator*() const { return *m_part; }
    T *operator->() const { return m_part; }
    T &get() const { return *m_part; }
    operator T &() const { return *m_part; } // NOLINT: converts on purpose

private:
    T *m_part;
};

// A part held in common with work on other threads. It has no empty state: leaving one out or
// passing nullptr does not compile, and an empty pointer ends the program where the part is made
// rather than where it is first used, perhaps on another thread.
template <class T> class SharedPart {
public:
    template <class U>
    SharedPart(std::shared_ptr<U> part) : m_part(std::move(part)) // NOLINT: converts on purpose
    {
        if (!m_part)
            qFatal("A shared part was made from an empty pointer");
    }
    SharedPart(std::nullptr_t) = delete;
    operator const std::shared_ptr<T> &() const { return m_part; } // NOLINT: converts on purpose
    const std::shared_ptr<T> &get() const { return m_part; }
    T &operator*() const { return *m_part; }
    T *operator->() const { return m_part.get(); }

private:
    std::shared_ptr<T> m_part;
};
