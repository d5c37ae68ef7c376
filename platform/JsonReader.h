#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace velto {

// A pull reader over JSON text in UTF-8, for hot paths that build their own
// values without an intermediate tree. Any syntax error (including invalid
// UTF-8, control characters in strings and trailing garbage) marks the reader
// failed; from then on every call reports nothing.
class JsonReader {
public:
    enum class Type { null, boolean, number, string, array, object, invalid };

    struct Number {
        double value = 0;
        // Set when the number is whole and fits a signed 64-bit integer.
        std::optional<qint64> integer;
    };

    explicit JsonReader(QByteArrayView json);

    Type peek();

    bool beginObject();
    // The next member's key, or none at the closing brace (which it consumes).
    // The view stays valid until the next call.
    std::optional<std::string_view> nextKey();

    bool beginArray();
    // Whether another element follows; false at the closing bracket (consumed).
    bool nextElement();

    std::optional<QString> readString();
    std::optional<Number> readNumber();
    std::optional<bool> readBool();
    bool readNull();
    bool skipValue();

    // True when the whole text was one well-formed value.
    bool finish();
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

private:
    void skipSpace();
    bool consume(char c);
    bool parseStringInto(std::string* keyOut, QString* textOut);
    bool skipLiteral(const char* word, std::size_t length);

    const char* m_p;
    const char* m_end;
    std::vector<bool> m_first;
    std::string m_key;
    bool m_failed = false;
};

} // namespace velto
