#pragma once

// The platform's standard named colours that the dashboard's accents and tints are chosen from;
// the screens map them to the look of the current scheme.
enum class NamedColor { indigo, blue, orange, purple, teal, green, red, yellow };
