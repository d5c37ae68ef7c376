// What the fuzz targets share: a failed property is a finding, and libFuzzer
// keeps the input that caused it.
#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace velto::fuzz {

inline void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline bool holdsLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

inline bool holdsLoneSurrogate(const QJsonValue& value)
{
    if (value.isString())
        return holdsLoneSurrogate(value.toString());
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            if (holdsLoneSurrogate(item))
                return true;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (holdsLoneSurrogate(it.key()) || holdsLoneSurrogate(it.value()))
                return true;
        }
    }
    return false;
}

// Text cut inside a surrogate pair is written with U+FFFD in its place, on
// purpose, so a message holding half a pair reads back with that instead.
inline bool holdsLoneSurrogate(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    return holdsLoneSurrogate(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}

} // namespace velto::fuzz
