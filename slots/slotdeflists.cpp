/*
 * Builds the definition lists that SlotMap places into its family maps and templates. Each list is
 * a function-local static, filled on the first call and returned by reference, so callers share
 * one vector. Entries get their type and converter from the codec table by label. Input, output
 * and preset addresses are relative to their channel or preset, while machine and system entries
 * are added with zero offsets. Order matters where two entries share a path or address, because
 * SlotMap::add lets the later one replace the earlier.
 */
#include "slotdeflists.h"

#include "codectable.h"

namespace {

// Model masks: SlotMap::add keeps an entry when its mask shares a bit with the requested family,
// so PA (1 | 2 = 3) reaches both.
constexpr int P = SlotDef::Processor;
constexpr int A = SlotDef::Amplifier;
constexpr int PA = SlotDef::AllModels;

// The label picks type and converter together, so an entry never states them separately. Without
// an explicit mask the slot exists in both families.
SlotDef def(quint16 objectId, quint16 fieldId, const QString &path, const QString &label, int mask = PA)
{
    const SlotCodec &codec = CodecTable::codec(label);
    return SlotDef(objectId, fieldId, codec.type, mask, path, codec.conv);
}

// A "_hide" flag: the device asks the interface to hide the control.
SlotDef hide(quint16 objectId, quint16 fieldId, const QString &path, int mask = PA)
{
    return def(objectId, fieldId, path, QStringLiteral("Bool"), mask);
}

// The six-field block of a frequency / second value / gain cell with its hide flags.
void addCell(QVector<SlotDef> &l, quint16 obj, const QString &base, const QString &second,
             const QString &secondLabel)
{
    // Each hide flag sits three fields above its value. With base "eq/1/" and second "width",
    // field 1 is eq/1/width and field 4 is eq/1/width_hide. No mask is passed, so all six fields
    // exist in both families.
    l << def(obj, 0, base + QLatin1String("freq"), QStringLiteral("Freq"))
      << def(obj, 1, base + second, secondLabel)
      << def(obj, 2, base + QLatin1String("gain"), QStringLiteral("Decibel"))
      << hide(obj, 3, base + QLatin1String("freq_hide"))
      << hide(obj, 4, base + second + QLatin1String("_hide"))
      << hide(obj, 5, base + QLatin1String("gain_hide"));
}

} // namespace

const QVector<SlotDef> &SlotDefLists::machineList()
{
    // These addresses are final, as SlotMap adds this list with zero offsets and no prefix.
    // Objects 1 to 6 stay below 10, where the first input channel starts. Entries masked A are
    // left out of the processor map.
    static const QVector<SlotDef> l = {
        def(1, 0, "device_handle", "Blob"),
        def(1, 1, "device_info", "Blob"),
        def(1, 2, "firmware_version", "Int16"),
        def(1, 3, "snapshot_number", "Int16"),
        def(1, 4, "name", "Text12"),
        def(1, 5, "find_name", "Blob"),
        def(1, 7, "oem_name", "Blob"),
        def(1, 9, "password0", "Blob"),
        def(1, 10, "outputs_metadata", "OutputsMetadata"),
        def(1, 14, "locate", "Bool"),
        def(1, 17, "mute_all", "Bool"),
        def(1, 18, "power_on", "Bool"),
        def(1, 19, "panel_secure", "Bool"),
        def(1, 21, "link_address", "Blob"),
        def(1, 23, "hardware_version", "Int16"),
        def(1, 39, "analog_5V", "Volts"),
        def(1, 40, "dsp_core_voltage", "Volts"),
        def(1, 22, "overlays", "GroupsMetadata"),
        def(1, 24, "flush_overlay", "Int16"),
        def(2, 0, "available_assignements", "Int16"),
        def(3, 4, "ip_mode", "Select: IP mode"),
        def(3, 6, "static_ip_address", "Blob"),
        def(3, 8, "stereo_link_ab", "Select: boolean"),
        def(3, 10, "stereo_link_cd", "Select: boolean"),
        def(3, 12, "stereo_link_ef", "Select: boolean", A),
        def(3, 14, "stereo_link_gh", "Select: boolean", A),
        hide(3, 16, "stereo_link_ab_hide"),
        hide(3, 18, "stereo_link_cd_hide"),
        hide(3, 20, "stereo_link_ef_hide", A),
        hide(3, 22, "stereo_link_gh_hide", A),
        def(3, 32, "screen_brightness", "Percent"),
        def(3, 33, "display_bw_as_Q", "Bool"),
        def(3, 34, "gpio_style", "Int16"),
        def(4, 1, "other_temperature", "Celsius"),
        def(4, 4, "temperature", "Celsius"),
        def(4, 7, "standby_time", "Seconds"),
        def(4, 17, "sleep_time", "Seconds"),
        def(4, 19, "standby", "Bool"),
        def(5, 0, "worst_alarm", "Int16", A),
        def(6, 0, "lindex_card_type", "Int16"),
        def(6, 1, "psu_temperature", "Celsius", A),
        def(6, 5, "psu_temperature_percent", "Ratio", A),
        def(6, 8, "psu_supply_power", "Watts", A),
        def(6, 18, "psu_breaker_current", "Amps", A),
        def(6, 22, "psu_fan_speed", "RPM", A),
        def(6, 25, "psu_supply_current", "Amps", A),
    };
    return l;
}

const QVector<SlotDef> &SlotDefLists::inputList()
{
    // The lambda's vector shadows the static one and becomes its initial value; C++11 runs this
    // once even when threads race on the first call.
    static const QVector<SlotDef> l = [] {
        QVector<SlotDef> l;
        // Object numbers in this list run from 0 to 19 and must stay below 20, the object stride
        // between inputs: object 20 of input 1 would land on object 0 of input 2.
        l << def(0, 0, "gain", "Decibel") << def(0, 1, "polarity", "Bool") << def(0, 2, "mute", "Bool")
          << hide(0, 3, "gain_hide") << hide(0, 4, "polarity_hide") << hide(0, 5, "mute_hide");
        l << def(1, 0, "delay", "MilliSeconds") << hide(1, 3, "delay_hide") << def(1, 5, "_unknown15", "Int16");
        l << def(3, 0, "high_pass/freq", "Freq") << def(3, 1, "high_pass/type", "Select: filter types")
          << hide(3, 3, "high_pass/freq_hide") << hide(3, 4, "high_pass/type_hide");
        addCell(l, 4, "low_shelf/1/", "slope", "Decibel");
        addCell(l, 5, "low_shelf/2/", "slope", "Decibel");
        // Same field layout as addCell, with a Bool enable as the second value: values at fields 0
        // to 2, their hide flags at 3 to 5.
        l << def(6, 0, "fir_high_shelf/freq", "Freq") << def(6, 1, "fir_high_shelf/enable", "Bool")
          << def(6, 2, "fir_high_shelf/gain", "Decibel") << hide(6, 3, "fir_high_shelf/freq_hide")
          << hide(6, 4, "fir_high_shelf/enable_hide") << hide(6, 5, "fir_high_shelf/gain_hide");
        for (int c = 1; c <= 6; ++c)
            addCell(l, quint16(6 + c), QStringLiteral("eq/%1/").arg(c), "width", "Octaves");
        l << def(15, 0, "source", "Select: input source") << def(15, 1, "aes_trim", "Decibel")
          << def(15, 2, "dante_trim", "Decibel") << def(15, 4, "routing", "Select: input routing")
          << def(15, 5, "fallover", "Select: fallover");
        l << def(16, 0, "meter", "Decibel");
        l << def(17, 0, "preset_number", "Int16") << def(17, 1, "preset_name", "Text12")
          << def(17, 2, "preset_latency", "MilliSeconds") << def(17, 3, "preset_component_count", "Int16")
          << hide(17, 5, "preset_latency_hide");
        l << def(19, 0, "name", "Text12");
        return l;
    }();
    return l;
}

const QVector<SlotDef> &SlotDefLists::inputGroupList()
{
    // Group slots reuse the object numbers of the channel's own slots but start at field 0x8000.
    // SlotMap adds 0x800 per group, so the gain of group 1 is field 0x8800 and that of group 12 is
    // 0xE000. A group 16 would wrap to field 0 and take over the address of the channel's own
    // gain.
    static const QVector<SlotDef> l = [] {
        QVector<SlotDef> l;
        // Captures l by reference, so each call appends to the vector under construction; the
        // three values get consecutive fields and no hide flags.
        auto triple = [&l](quint16 obj, const QString &base, const QString &a, const QString &aLabel,
                            const QString &b, const QString &bLabel, const QString &c, const QString &cLabel) {
            l << def(obj, 0x8000, base + a, aLabel) << def(obj, 0x8001, base + b, bLabel)
              << def(obj, 0x8002, base + c, cLabel);
        };
        triple(0, "", "gain", "Decibel", "polarity", "Bool", "mute", "Bool");
        l << def(1, 0x8000, "delay", "MilliSeconds");
        triple(4, "low_shelf/1/", "freq", "Freq", "slope", "Decibel", "gain", "Decibel");
        triple(5, "low_shelf/2/", "freq", "Freq", "slope", "Decibel", "gain", "Decibel");
        triple(6, "fir_high_shelf/", "freq", "Freq", "enable", "Bool", "gain", "Decibel");
        for (int c = 1; c <= 6; ++c)
            triple(quint16(6 + c), QStringLiteral("eq/%1/").arg(c), "freq", "Freq", "width", "Octaves", "gain",
                   "Decibel");
        return l;
    }();
    return l;
}

const QVector<SlotDef> &SlotDefLists::outputList()
{
    static const QVector<SlotDef> l = [] {
        QVector<SlotDef> l;
        // Unlike on inputs, field 5 holds out_gain_oem rather than mute_hide, so this row can't be
        // shared with the input list.
        l << def(0, 0, "gain", "Decibel") << def(0, 1, "polarity", "Bool") << def(0, 2, "mute", "Bool")
          << hide(0, 3, "gain_hide") << hide(0, 4, "polarity_hide") << def(0, 5, "out_gain_oem", "Decibel");
        l << def(1, 0, "delay", "MilliSeconds") << hide(1, 3, "delay_hide")
          << def(1, 5, "delay_oem", "MilliSeconds");
        l << def(3, 0, "high_pass/freq", "Freq") << def(3, 1, "high_pass/type", "Select: filter types")
          << hide(3, 3, "high_pass/freq_hide") << hide(3, 4, "high_pass/type_hide");
        l << def(4, 0, "low_pass/freq", "Freq") << def(4, 1, "low_pass/type", "Select: filter types")
          << hide(4, 3, "low_pass/freq_hide") << hide(4, 4, "low_pass/type_hide");
        addCell(l, 5, "low_shelf/", "slope", "Decibel");
        addCell(l, 6, "high_shelf/", "slope", "Decibel");
        // Bands 1 to 8 take objects 7 to 14, between the shelves at 5 and 6 and the source slots
        // at 15; a ninth band would collide with those.
        for (int c = 1; c <= 8; ++c)
            addCell(l, quint16(6 + c), QStringLiteral("eq/%1/").arg(c), "width", "Octaves");
        l << def(15, 0, "source", "Select: output source") << def(15, 1, "output_type", "Select: output type")
          << def(15, 3, "source_wat3", "Bool") << hide(15, 5, "source_hide");
        l << def(16, 0, "meter", "Decibel");
        // Fields 22 and 23 appear twice under the same path, as Bool for P and as Decibel for A. A
        // family map keeps only its own form, but the output template accepts both masks, so there
        // the later Decibel entry replaces the Bool one. Swapping the pairs would change the
        // template's type.
        l << def(17, 0, "limiter/vx_threshold", "Decibel", P)
          << def(17, 3, "limiter/vx_overshoot", "Decibel")
          << def(17, 5, "limiter/tmax_threshold", "VoltsLog")
          << def(17, 6, "limiter/tmax_attack", "Seconds")
          << def(17, 7, "limiter/tmax_release", "Multiply")
          << def(17, 8, "limiter/xmax_threshold", "VoltsLog")
          << def(17, 9, "limiter/xmax_freq", "Freq")
          << def(17, 10, "limiter/vx_threshold_high", "Decibel")
          << def(17, 13, "limiter/vx_overshoot_high", "Decibel")
          << def(17, 14, "limiter/vx_split_frequency", "Freq")
          << hide(17, 15, "limiter/tmax_threshold_hide")
          << hide(17, 16, "limiter/tmax_attack_hide")
          << hide(17, 17, "limiter/tmax_release_hide")
          << hide(17, 18, "limiter/xmax_threshold_hide")
          << hide(17, 19, "limiter/xmax_freq_hide")
          << def(17, 21, "limiter/vx_activated", "Bool")
          << def(17, 22, "limiter/tmax_gain_reduction", "Bool", P)
          << def(17, 23, "limiter/xmax_gain_reduction", "Bool", P)
          << def(17, 22, "limiter/tmax_gain_reduction", "Decibel", A)
          << def(17, 23, "limiter/xmax_gain_reduction", "Decibel", A)
          << hide(17, 25, "limiter/vx_threshold_hide")
          << hide(17, 26, "limiter/vx_overshoot_hide")
          << hide(17, 27, "limiter/vx_mode_hide")
          << hide(17, 28, "limiter/vx_threshold_high_hide")
          << hide(17, 29, "limiter/vx_overshoot_high_hide")
          << hide(17, 30, "limiter/vx_freq_hide")
          << def(17, 32, "limiter/vx_threshold_volts", "VoltsLog", A)
          << hide(17, 33, "limiter/vx_threshold_volts_hide", A)
          << def(17, 34, "limiter/xmax_min_freq", "Freq")
          << hide(17, 35, "limiter/xmax_min_hide");
        l << def(19, 0, "name", "Text9") << def(19, 1, "module_preset_number", "Int16")
          << def(19, 3, "composite_component_number", "Percent");
        // Field 2 of object 20 is amplifier_clip on amplifiers and amplifier_gain on processors.
        // The output template holds both paths, but its lookup by address gives amplifier_gain,
        // which is added later.
        l << def(20, 2, "amplifier_clip", "Bool", A)
          << def(20, 2, "amplifier_gain", "Decibel", P)
          << hide(20, 5, "amplifier_gain_hide", P)
          << def(20, 10, "amplifier_bridge", "Bool")
          << def(20, 18, "limiter/amp_protec_reason", "Int16", A)
          << def(20, 22, "limiter/amp_protec_gain_reduction", "Decibel", P)
          << def(20, 22, "limiter/amp_protec_gain_reduction", "Decibel", A)
          << def(20, 23, "amplifier_wat23", "Bool")
          << def(20, 24, "amplifier_wat24", "Bool")
          << def(20, 33, "overall_gain_reduction", "Decibel", A);
        // min_load and impedance share one address; reports arrive as impedance.
        l << def(21, 0, "amplifier_min_load", "Ohms") << def(21, 0, "amplifier_impedance", "Ohms")
          << def(21, 2, "limiter/amp_driver_protection", "Decibel", P)
          << def(21, 2, "limiter/amp_driver_protection", "Decibel", A);
        return l;
    }();
    return l;
}

const QVector<SlotDef> &SlotDefLists::presetList()
{
    static const QVector<SlotDef> l = [] {
        QVector<SlotDef> l;
        // Addresses are relative to one preset; SlotMap adds 379 + p to the object, so the flags
        // of preset 1 are at object 380, field 1.
        l << def(0, 0, "preset_name", "Text12") << def(0, 1, "flags", "PresetFlags")
          << def(0, 2, "data", "PresetData") << def(0, 5, "out_count", "Int16");
        // Outputs 1 to 8 take fields 7 to 14 in both families, as no mask is given, even though an
        // amplifier map has only 4 outputs.
        for (int n = 1; n <= 8; ++n)
            l << def(0, quint16(6 + n), QStringLiteral("out%1_name_index").arg(n), "Int16");
        return l;
    }();
    return l;
}

const QVector<SlotDef> &SlotDefLists::systemList()
{
    static const QVector<SlotDef> l = [] {
        QVector<SlotDef> l;
        // Component names fill fields 8 to 15, group names 16 to 27, and the metadata follows at
        // 28; raising either loop's bound would run into the next range.
        for (int n = 1; n <= 8; ++n)
            l << def(377, quint16(7 + n), QStringLiteral("component_name/%1").arg(n), "Text9");
        for (int g = 1; g <= 12; ++g)
            l << def(377, quint16(15 + g), QStringLiteral("group/%1/name").arg(g), "Text9");
        l << def(377, 28, "metadata", "MachineMetadata");
        return l;
    }();
    return l;
}
