#include <chrono>

/* Sessions end after a fixed idle period.
   [impl->REQ-SESSION-001] */
constexpr auto IDLE_LIMIT = std::chrono::minutes(30);

bool expired(std::chrono::minutes idle) { return idle >= IDLE_LIMIT; }
