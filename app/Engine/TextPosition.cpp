/*
 * Prints a position for debug output as its index and affinity, such as TextPosition(3, upstream).
 */
#include "app/Engine/TextPosition.h"

namespace velto {

QDebug operator<<(QDebug debug, const TextPosition& position)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "TextPosition(" << position.index << ", "
                    << (position.affinity == Affinity::upstream ? "upstream" : "downstream") << ')';
    return debug;
}

} // namespace velto
