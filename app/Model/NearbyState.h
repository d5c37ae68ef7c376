#pragma once

namespace velto {

// Where an offer or a knock to a nearby device stands: asking while the
// request runs, then the answer until it is cleared.
enum class NearbyState { asking, joined, declined };

} // namespace velto
