#pragma once

// Tells a wrapper whether the processor's last setStateInformation took the block it was given, which
// the framework's interface leaves unsaid, so that a host asking to load state can hear it failed
// without the wrapper reading the block itself.
class StateRestoreReport
{
public:
    virtual bool lastStateRestored() const noexcept = 0;

protected:
    ~StateRestoreReport() = default;
};
