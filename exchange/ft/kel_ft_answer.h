// Reading the transfer script's answers, which the client judges by their
// first line ("ok" and what follows it).
// Not the request (kel_ft_request.h) and no judgement of a particular
// request type: each caller knows what its answer must say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first line of an answer: its bytes up to the first line feed (all of
// them when there is none), without that line feed and without a carriage
// return right before it. nullopt for an empty answer.
std::optional<std::string> kel_ft_first_line(std::string_view answer);
