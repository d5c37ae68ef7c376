#pragma once

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

// Stored enumerations keep their names in case order, so a case and its
// name share an index.
namespace velto::EnumNames {

template <typename E, std::size_t N>
std::optional<E> lookup(const std::array<QStringView, N>& names, QStringView name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return std::nullopt;
    return E(it - names.begin());
}

template <typename E, std::size_t N> constexpr std::array<E, N> enumerate()
{
    std::array<E, N> all {};
    for (std::size_t i = 0; i < N; ++i)
        all[i] = E(i);
    return all;
}

} // namespace velto::EnumNames
