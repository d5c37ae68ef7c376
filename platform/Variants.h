#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Type checks on attribute values: an Int is any integer type, a number an
// Int or a floating type; a Bool or a String is only that type, never a
// conversion (QVariant would happily turn "1" into true).
namespace velto::Variants {

inline bool isInt(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

inline bool isNumber(const QVariant& value)
{
    return isInt(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

inline std::optional<qint64> intOf(const QVariant& value)
{
    return isInt(value) ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

inline std::optional<double> numberOf(const QVariant& value)
{
    return isNumber(value) ? std::optional<double>(value.toDouble()) : std::nullopt;
}

inline std::optional<QString> stringOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
}

inline bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace velto::Variants
