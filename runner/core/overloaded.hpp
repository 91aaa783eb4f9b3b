#pragma once

namespace runner {

/// One visitor made of several lambdas, for `std::visit` over a closed set of kinds: a kind
/// that no lambda takes does not compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace runner
