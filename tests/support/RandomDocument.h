#pragma once

#include "core/Document.h"

#include <random>

namespace velto::test {

// Seeded random documents of every block kind, inline style, link, media
// attribute and awkward character a note can hold. They are not canonical;
// tests bring them to the form they compare.
class RandomDocuments {
public:
    explicit RandomDocuments(unsigned seed) : m_rng(seed) {}

    // Characters a test cannot expect to survive (say, U+2029 in attributed
    // text, where it ends a paragraph) are left out of every text.
    QString excluded;

    RichDocument document();
    Paragraph paragraph();
    velto::Run run();
    QString text();
    Media media();

    int below(int n) { return int(m_rng() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 m_rng;
};

} // namespace velto::test
