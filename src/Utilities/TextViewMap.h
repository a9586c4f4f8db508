#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <unordered_map>

// A map keyed by strings that is searched with a view: a text's matches are looked up as they are
// read, without a copy of each one (Qt's own hash takes only whole strings for a key).
struct TextViewHash {
    using is_transparent = void;
    size_t operator()(QStringView text) const { return qHash(text); }
};

struct TextViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};

template <class Value> using TextViewMap = std::unordered_map<QString, Value, TextViewHash, TextViewEqual>;
