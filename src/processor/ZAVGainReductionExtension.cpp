/*
 * Gives a host this object's gain-reduction interface when it asks by identifier, and reports the
 * latest stored reduction through an atomic, so writer and reader need no lock.
 */
#include "processor/ZAVGainReductionExtension.h"

// Identifiers are compared as the SDK's own 16-byte TUIDs (their byte order on
// this platform differs from the Windows one).
int32_t ZAVGainReductionExtension::queryIEditController (const Steinberg::TUID queriedIid, void** obj)
{
    if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Presonus::IGainReductionInfo_iid))
    {
        *obj = static_cast<Presonus::IGainReductionInfo*> (this);
        addRef();
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API ZAVGainReductionExtension::queryInterface (const Steinberg::TUID queriedIid, void** obj)
{
    // The base interface is answered through the same cast, so both identifiers yield one and the
    // same pointer.
    if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Presonus::IGainReductionInfo_iid)
        || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Presonus::IGainReductionInfo*> (this);
        addRef();
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// The stored amount is positive, so 6.5 is reported as -6.5.
double PLUGIN_API ZAVGainReductionExtension::getGainReductionValueInDb() { return -(double) hostGainReduction.load(); }
