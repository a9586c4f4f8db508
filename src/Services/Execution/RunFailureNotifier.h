#pragma once

struct Run;

// Told about every run that ended; decides itself whether the user hears of it. Never fails
// towards the caller.
class RunFailureNotifier {
public:
    virtual ~RunFailureNotifier() = default;
    virtual void notify(const Run &run) = 0;
};
