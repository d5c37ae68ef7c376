#pragma once

#include "core/Delta.h"
#include "platform/AttributedString.h"

#include <QMap>

#include <array>

namespace velto {

// The short attribute keys a change carries, and the text keys they stand for.
namespace SemanticAttrs {

struct KeyPair {
    QString shortKey;
    QString textKey;
};

const std::array<KeyPair, 18>& keys();
// The text values that stand for an unset line attribute, by short key.
const QMap<QString, QVariant>& defaults();

// The text value for one entry; none for an unknown key or an unacceptable value.
std::optional<QVariant> value(const QString& key, const AttrValue& attrValue);
// Attributes for inserted text: always the three line keys, then every acceptable entry.
Attributes attributes(const std::optional<AttrMap>& attrs);
// Sets, resets or removes each entry over the range.
void apply(const AttrMap& attrs, TextStorage::Edits storage, TextRange range);
// All eighteen short keys, null where the text holds nothing.
AttrMap full(const Attributes& attributes);
// Only what differs from unset; none when nothing remains.
std::optional<AttrMap> compact(const Attributes& attributes);

} // namespace SemanticAttrs

} // namespace velto
