#pragma once

#include <string_view>

// The messages of the interpreter's runtime errors; raiseRuntimeError puts
// "Runtime Error: " before them and the place after them.
namespace scripterror {
inline constexpr std::string_view outputNotFound = "internal error, output buffer not found";
inline constexpr std::string_view maxInstructions = "maximum instructions exceeded";
inline constexpr std::string_view stackUnderflow = "stack underflow";
inline constexpr std::string_view invalidReference = "invalid reference";
inline constexpr std::string_view invalidPopLocal = "invalid pop local ";
inline constexpr std::string_view invalidLocalReference = "invalid local reference";
inline constexpr std::string_view referenceLoop = "reference loop";
inline constexpr std::string_view corruptScript = "corrupt script, operand not recognized";
// A jump or call whose target lies before the code: only a corrupt image has one.
inline constexpr std::string_view jumpBeforeCode = "corrupt script, jump before the start of the code";
inline constexpr std::string_view scriptStopped = "script stopped: the server is stopping";
inline constexpr std::string_view invalidFunctionCall = "invalid function call";
inline constexpr std::string_view unexpectedValue = "unexpected value";
inline constexpr std::string_view maxNestedCalls = "max nested function calls exceeded";
inline constexpr std::string_view returnOutsideFunction = "return outside a function call";
inline constexpr std::string_view unknownBuiltin = "unknown system function called";
inline constexpr std::string_view unknownRuntimeError = "Unknown runtime error";
}  // namespace scripterror
