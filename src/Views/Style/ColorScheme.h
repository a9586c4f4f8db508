#pragma once

// The two looks of the application.
enum class ColorScheme { light, dark };
