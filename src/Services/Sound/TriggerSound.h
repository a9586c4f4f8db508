#pragma once

// The three sounds of automated work, in this order.
enum class TriggerSound { started, completed, errored };
