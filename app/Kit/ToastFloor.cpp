#include "app/Kit/ToastFloor.h"

namespace velto {

ToastFloor::~ToastFloor() = default;

} // namespace velto
