#!/usr/bin/python3
"""Writes preset_bank.json, the loudspeaker catalogue carried by the application,
and the three factory preset banks built from it (VOSSA_PELION_*_BANK_V242.json).

Run from anywhere:  /usr/bin/python3 presets/generate_preset_bank.py
Standard library only. The outputs are committed next to this script.

Every number is produced from a device word with the same formula the device
conversions use, so a preset written to a device reads back unchanged:
frequencies 1000*10^(w/4000), logarithmic values (delays, widths, volts,
seconds, factors) 10^(w/4000), decibels w/200.
"""

import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULTS_FILE = os.path.join(HERE, "inout_defaults.json")
BANK_FILE = os.path.join(HERE, "preset_bank.json")

# Output name table of the device presets.
NAMES = ["FLAT", "FR", "FI", "MO", "WS", "LO", "HI", "SUB", "SUB_R", "INFRA", "INFRA_R", "DF", "MID"]

# Device output positions of the k-th output of a variant.
POSITIONS = [0, 3, 6, 7]

# Amplifier gain a processor assumes when it shows the voltage limiter in volts.
AMPLIFIER_GAIN = 32.0


def word(x):
    """The device's rounding: clamp, then halves upward."""
    if math.isnan(x):
        return 32767
    return int(math.floor(min(max(x, -32768.0), 32767.0) + 0.5))


def freq(hz):
    return 1000 * 10 ** (word(4000 * math.log10(hz / 1000)) / 4000)


def logv(x):
    return 10 ** (word(4000 * math.log10(x)) / 4000)


def db(x):
    return word(200 * x) / 200


def load_output_defaults():
    with open(DEFAULTS_FILE, encoding="utf-8") as f:
        defaults = json.load(f)
    out = dict(defaults["output"])
    # The meter floor and the amplifier voltage default are not device values;
    # the catalogue stores what a device reports for them.
    out["meter"] = db(out["meter"])
    out["limiter/vx_threshold_volts"] = logv(out["limiter/vx_threshold_volts"])
    return out


OUTPUT_DEFAULTS = load_output_defaults()


def setv(settings, key, value):
    if key not in OUTPUT_DEFAULTS:
        raise KeyError("not an output setting: " + key)
    settings[key] = value


def band(name, hp, lp, trim=0.0, align_ms=None, invert=False, low_shelf=None, high_shelf=None,
         voicing=(), tmax=60.0, xmax=80.0, excursion=(40.0, 25.0), vx=90.0, attack=0.2,
         release=4.0, hide_hp=False, hide_lp=False, hide_polarity=False):
    """The settings of one loudspeaker way (an output of a variant).

    hp, lp: (frequency, filter type); trim: level alignment in dB; align_ms:
    alignment delay; voicing: up to four (frequency, width in octaves, gain)
    cells placed in the hidden EQ cells 5 to 8; tmax, xmax: RMS and peak
    limiter thresholds in volts; excursion: (corner, lowest) frequency of the
    excursion limiter; vx: amplifier voltage limit in volts.
    """
    s = dict(OUTPUT_DEFAULTS)
    setv(s, "name", NAMES[name])
    setv(s, "high_pass/freq", freq(hp[0]))
    setv(s, "high_pass/type", hp[1])
    setv(s, "high_pass/type_hide", True)
    setv(s, "high_pass/freq_hide", hide_hp)
    setv(s, "low_pass/freq", freq(lp[0]))
    setv(s, "low_pass/type", lp[1])
    setv(s, "low_pass/type_hide", True)
    setv(s, "low_pass/freq_hide", hide_lp)
    setv(s, "out_gain_oem", db(trim))
    if align_ms is not None:
        setv(s, "delay_oem", logv(align_ms))
    setv(s, "polarity", invert)
    setv(s, "polarity_hide", hide_polarity)
    setv(s, "amplifier_gain", db(AMPLIFIER_GAIN))
    setv(s, "amplifier_gain_hide", True)
    for prefix, shelf in (("low_shelf", low_shelf), ("high_shelf", high_shelf)):
        if shelf is None:
            continue
        f, slope, gain = shelf
        setv(s, prefix + "/freq", freq(f))
        setv(s, prefix + "/slope", db(slope))
        setv(s, prefix + "/gain", db(gain))
        for flag in ("freq_hide", "slope_hide", "gain_hide"):
            setv(s, prefix + "/" + flag, True)
    if len(voicing) > 4:
        raise ValueError("at most four voicing cells")
    for i, (f, width, gain) in enumerate(voicing):
        cell = "eq/%d/" % (5 + i)
        setv(s, cell + "freq", freq(f))
        setv(s, cell + "width", logv(width))
        setv(s, cell + "gain", db(gain))
        for flag in ("freq_hide", "width_hide", "gain_hide"):
            setv(s, cell + flag, True)
    setv(s, "limiter/tmax_threshold", logv(tmax))
    setv(s, "limiter/tmax_attack", logv(attack))
    setv(s, "limiter/tmax_release", logv(release))
    setv(s, "limiter/xmax_threshold", logv(xmax))
    setv(s, "limiter/xmax_freq", freq(excursion[0]))
    setv(s, "limiter/xmax_min_freq", freq(excursion[1]))
    # The processor keeps the voltage limit in dB over the amplifier gain, the
    # amplifiers in volts: both forms describe the same limit.
    vx_db = db(20 * math.log10(vx / 0.775) - AMPLIFIER_GAIN)
    setv(s, "limiter/vx_threshold", vx_db)
    setv(s, "limiter/vx_threshold_volts", logv(10 ** ((AMPLIFIER_GAIN + vx_db) / 20) * 0.775))
    setv(s, "limiter/vx_threshold_high", db(vx_db - 3))
    setv(s, "limiter/vx_activated", True)
    setv(s, "limiter/vx_threshold_hide", True)
    return s


def variant(name, outputs):
    """outputs: the bands of the variant's outputs, in output order."""
    if len(outputs) not in (1, 2, 4):
        raise ValueError("a variant occupies 1, 2 or 4 outputs")
    indexes = [0] * 8
    for k, out in enumerate(outputs):
        indexes[POSITIONS[k]] = NAMES.index(out["name"])
    return {
        "preset_name": name,
        "out_count": len(outputs),
        "name_indexes": indexes,
        "preset_data": {"[%02d]" % (k + 1): out for k, out in enumerate(outputs)},
    }


# ---- loudspeaker ways -------------------------------------------------------

LR24 = "24dB Linkwitz-Riley"
LR48 = "48dB Linkwitz-Riley"
BW12 = "12dB Butterworth"
BW18 = "18dB Butterworth"
BW24 = "24dB Butterworth"
OPEN = (25585.85886905645, LR24)


def coax_full_range(size, name_index, hp_hz, trim=0.0, extra=()):
    """A passive two-way coaxial box run from one output."""
    return band(name_index, (hp_hz, BW18), OPEN, trim=trim, align_ms=0.1,
                low_shelf=(2.2 * hp_hz, 12, 1.5),
                voicing=((1800 * 8 / size, 1.2, -2.5), (3150, 0.5, -1.5), (9000, 1.5, 2.0)) + tuple(extra),
                tmax=14 * size ** 0.5, xmax=20 * size ** 0.5, excursion=(hp_hz * 0.8, hp_hz * 0.5),
                vx=25 * size ** 0.5)


def coax_lo(size, hp_hz, xover):
    return band(5, (hp_hz, BW18), (xover, LR24), align_ms=0.35, hide_lp=True,
                low_shelf=(2.2 * hp_hz, 12, 1.5),
                voicing=((150 * 12 / size, 0.8, -2.0), (xover * 0.6, 0.7, -1.5)),
                tmax=16 * size ** 0.5, xmax=24 * size ** 0.5, excursion=(hp_hz * 0.8, hp_hz * 0.5),
                vx=28 * size ** 0.5)


def coax_hi(xover, trim):
    return band(6, (xover, LR24), OPEN, trim=trim, hide_hp=True, hide_polarity=True,
                high_shelf=(8000, 6, 1.5),
                voicing=((3150, 0.5, -2.0), (6300, 0.7, 1.0), (12500, 1.0, 1.5)),
                tmax=18.0, xmax=28.0, excursion=(xover * 0.7, xover * 0.5), vx=45.0, attack=0.05)


def ways_alone(prefix, outputs):
    """One single-output variant per way of a multi-output variant.

    An amplifier gives every output a module of its own, so it drives an
    active loudspeaker one way per output; a processor takes the variant whole.
    """
    return [variant("%s %s" % (prefix, out["name"]), [out]) for out in outputs]


def point_source(model, size, hp_hz, xover, hi_trim):
    bi_amp = [coax_lo(size, hp_hz, xover), coax_hi(xover, hi_trim)]
    return {"preset_model": model, "preset_variants": [
        variant("FULL RANGE", [coax_full_range(size, 1, hp_hz)]),
        variant("MONITOR", [coax_full_range(size, 3, hp_hz, trim=-1.0, extra=((315, 1.0, -2.0),))]),
        variant("DOWN FILL", [coax_full_range(size, 11, hp_hz * 1.4, trim=-3.0, extra=((250, 1.4, -3.0),))]),
        variant("BI-AMP", bi_amp),
    ] + ways_alone("BI-AMP", bi_amp)}


def sub_way(name_index, size, hp_hz, lp_hz, rear=False):
    return band(name_index, (hp_hz, BW24), (lp_hz, LR24), trim=-1.5 if rear else 0.0,
                align_ms=2.2 if rear else 0.5, invert=rear, hide_polarity=rear,
                low_shelf=(hp_hz * 1.6, 12, 2.0),
                voicing=((lp_hz * 0.6, 0.9, -1.5), (hp_hz * 1.2, 0.6, 1.0)),
                tmax=8 * size, xmax=10 * size, excursion=(hp_hz * 1.3, hp_hz * 0.7), vx=12 * size,
                attack=0.5, release=8.0)


def subwoofer(model, size, hp_hz, lp_hz, front, rear):
    return {"preset_model": model, "preset_variants": [
        # The cardioid pair first: for a model with a direct-radiation variant
        # the crossover lists take every output from that variant on.
        variant("CARDIOID", [sub_way(front, size, hp_hz, lp_hz), sub_way(rear, size, hp_hz, lp_hz, rear=True)]),
        variant("DIRECT RADIATION", [sub_way(front, size, hp_hz, lp_hz)]),
        # The rear box of the cardioid pair on an output of its own.
        variant("CARDIOID REAR", [sub_way(rear, size, hp_hz, lp_hz, rear=True)]),
    ]}


def array_lo(size, hp_hz, xover, second=False):
    return band(5, (hp_hz, BW24), (xover, LR24), align_ms=0.6 if second else 0.5, hide_lp=True,
                low_shelf=(hp_hz * 2, 12, 2.0),
                voicing=((120 * 10 / size, 0.9, -1.5), (xover * 0.7, 0.6, -1.0)),
                tmax=15 * size ** 0.5, xmax=22 * size ** 0.5, excursion=(hp_hz * 0.9, hp_hz * 0.6),
                vx=30 * size ** 0.5)


def array_mid(lo_x, hi_x):
    return band(12, (lo_x, LR24), (hi_x, LR24), trim=-1.0, align_ms=0.25, hide_hp=True, hide_lp=True,
                voicing=((lo_x * 2, 0.8, -1.5), (hi_x * 0.6, 0.5, 1.0)),
                tmax=35.0, xmax=50.0, excursion=(lo_x * 0.8, lo_x * 0.6), vx=60.0, attack=0.1)


def array_hi(xover, trim, long_throw=False):
    return band(6, (xover, "LIR" if long_throw else LR48), OPEN, trim=trim, hide_hp=True,
                hide_polarity=True, high_shelf=(10000, 6, 3.0 if long_throw else 1.5),
                voicing=((2500, 0.6, -1.5), (5000, 0.8, 1.0), (16000, 1.0, 2.0 if long_throw else 1.0)),
                tmax=16.0, xmax=24.0, excursion=(xover * 0.7, xover * 0.5), vx=40.0, attack=0.05)


def line_array(model, size, hp_hz, xover, hi_trim):
    active = [array_lo(size, hp_hz, xover), array_hi(xover, hi_trim)]
    return {"preset_model": model, "preset_variants": [
        variant("ACTIVE", active),
        variant("PASSIVE", [coax_full_range(size, 1, hp_hz)]),
    ] + ways_alone("ACTIVE", active)}


def three_way_array(model, size, hp_hz, lo_x, hi_x):
    three_way = [array_lo(size, hp_hz, lo_x), array_lo(size, hp_hz, lo_x, second=True),
                 array_mid(lo_x, hi_x), array_hi(hi_x, -2.0)]
    long_throw = three_way[:3] + [array_hi(hi_x, -1.0, long_throw=True)]
    # The two low ways differ only in their alignment: the first stands for both.
    return {"preset_model": model, "preset_variants": [
        variant("3-WAY", three_way),
        variant("3-WAY LONG THROW", long_throw),
    ] + ways_alone("3-WAY", [three_way[0], three_way[2], three_way[3]])
        + [variant("3-WAY LONG THROW HI", [long_throw[3]])]}


def wedge(model, size, hp_hz, xover):
    mon = band(3, (hp_hz, BW18), OPEN, trim=-1.0, align_ms=0.1, low_shelf=(hp_hz * 2, 12, -1.0),
               voicing=((250, 1.0, -2.5), (2000, 0.5, -2.0), (4000, 0.7, -1.5), (8000, 1.2, 1.0)),
               tmax=15 * size ** 0.5, xmax=22 * size ** 0.5, excursion=(hp_hz * 0.8, hp_hz * 0.5),
               vx=26 * size ** 0.5)
    bi_amp = [coax_lo(size, hp_hz, xover), coax_hi(xover, -2.5)]
    return {"preset_model": model, "preset_variants": [
        variant("MONITOR", [mon]),
        variant("BI-AMP", bi_amp),
    ] + ways_alone("BI-AMP", bi_amp)}


def column(model, size, hp_hz):
    def way(name_index, trim=0.0, hp_scale=1.0, extra=()):
        return band(name_index, (hp_hz * hp_scale, BW12), (18000, "1st Order"), trim=trim, align_ms=0.05,
                    high_shelf=(6000, 6, 2.0),
                    voicing=((400, 1.0, -1.5), (2500, 0.6, -1.0)) + tuple(extra),
                    tmax=6 * size ** 0.5, xmax=9 * size ** 0.5, excursion=(hp_hz, hp_hz * 0.6),
                    vx=11 * size ** 0.5, attack=0.1)
    # Passive columns: every variant runs from one output, on a processor or an amplifier.
    return {"preset_model": model, "preset_variants": [
        variant("FULL RANGE", [way(1)]),
        variant("FRONT FILL", [way(2, trim=-4.0, hp_scale=1.25, extra=((180, 1.2, -2.0),))]),
        variant("WIDE SPREAD", [way(4, trim=-1.0, extra=((8000, 1.0, 1.5),))]),
        variant("DOWN FILL", [way(11, trim=-3.0, hp_scale=1.6, extra=((250, 1.4, -3.0),))]),
    ]}


def flat():
    mono = dict(OUTPUT_DEFAULTS)
    return {"preset_model": "FLAT", "preset_variants": [variant("MONO", [mono])]}


def published_ids():
    """(model, variant) -> id of the catalogue committed so far."""
    if not os.path.exists(BANK_FILE):
        return {("FLAT", "MONO"): 1}
    with open(BANK_FILE, encoding="utf-8") as f:
        bank = json.load(f)
    return {(m["preset_model"], v["preset_name"]): v["preset_id"] for m in bank for v in m["preset_variants"]}


# Nominal impedance in ohms of each way a model's outputs drive, by output
# name; the load check compares what an amplifier measures with it. Models
# not listed take NOMINAL_OHMS.
NOMINAL_OHMS = {"FR": 8.0, "FI": 8.0, "MO": 8.0, "WS": 8.0, "LO": 8.0, "HI": 16.0, "SUB": 8.0,
                "SUB_R": 8.0, "INFRA": 8.0, "INFRA_R": 8.0, "DF": 8.0, "MID": 8.0}
MODEL_OHMS = {
    # Two drivers in parallel per way.
    "V218 SUB": {"SUB": 4.0, "SUB_R": 4.0},
    "VLA12": {"LO": 4.0, "MID": 8.0, "HI": 8.0},
    # Columns: a chain of small drivers in series-parallel.
    "VC6": {"FR": 16.0, "FI": 16.0, "WS": 16.0, "DF": 16.0},
    "VC10": {"FR": 8.0, "FI": 8.0, "WS": 8.0, "DF": 8.0},
}


def nominal_impedances(model_name, v):
    """The nominal load of each output of a variant, in output order (FLAT: none)."""
    table = MODEL_OHMS.get(model_name, {})
    ohms = []
    for k in range(v["out_count"]):
        name = v["preset_data"]["[%02d]" % (k + 1)]["name"]
        ohms.append(table.get(name, NOMINAL_OHMS.get(name, 0.0)))
    return ohms


def catalogue():
    models = [
        flat(),
        point_source("V8", 8, 75, 1800, -3.0),
        point_source("V10", 10, 65, 1500, -3.5),
        point_source("V12", 12, 55, 1200, -4.0),
        point_source("V15", 15, 45, 1000, -4.5),
        subwoofer("V15 SUB", 15, 35, 120, 7, 8),
        subwoofer("V18 SUB", 18, 30, 100, 7, 8),
        subwoofer("V218 SUB", 18, 27, 90, 7, 8),
        subwoofer("V21 INFRA", 21, 22, 60, 9, 10),
        line_array("VLA8", 8, 80, 1600, -4.0),
        line_array("VLA10", 10, 70, 1250, -4.5),
        three_way_array("VLA12", 12, 50, 400, 2500),
        wedge("WEDGE 12", 12, 60, 1200),
        wedge("WEDGE 15", 15, 50, 1000),
        column("VC6", 6, 110),
        column("VC10", 10, 90),
    ]
    # Devices and files keep variant ids: an id once given stays with its
    # model and variant. New variants take the next free ids in catalogue
    # order; 1 is FLAT/MONO.
    given = published_ids()
    next_id = max(list(given.values()) + [0]) + 1
    for model in models:
        for v in model["preset_variants"]:
            key = (model["preset_model"], v["preset_name"])
            if key not in given:
                given[key] = next_id
                next_id += 1
            v["preset_id"] = given[key]
    ids = [v["preset_id"] for m in models for v in m["preset_variants"]]
    if len(set(ids)) != len(ids) or given[("FLAT", "MONO")] != 1:
        raise ValueError("variant ids must be unique, FLAT/MONO 1")
    if max(ids) > 255:
        raise ValueError("variant ids must fit in one byte")
    for model in models:
        for v in model["preset_variants"]:
            v["nominal_impedances"] = nominal_impedances(model["preset_model"], v)
    # Key order inside a variant as the format lists it.
    for model in models:
        model["preset_variants"] = [
            {k: v[k] for k in ("preset_name", "preset_id", "out_count", "name_indexes", "nominal_impedances",
                               "preset_data")}
            for v in model["preset_variants"]]
    return models


# ---- factory preset banks ---------------------------------------------------
#
# A device keeps 50 presets of its own. The factory banks fill them from the
# catalogue: preset 1 is the neutral stereo pair, presets 2 to 50 are
# catalogue variants, chosen and ordered for the kind of use the bank is named
# after. A bank is in the processor's form (the voltage limit in dB over the
# amplifier gain, the level trim as the processor applies it); the application
# converts it when it loads a bank into an amplifier.

BANK_PRESETS = 50
# Header of the bank records: a Pelion's firmware version and model number.
BANK_FIRMWARE_VERSION = 1391
BANK_MODEL_NUMBER = 2746
BANK_OEM_NAME = "Vossa"
# Locked, AllowModuleRecall, AllowComponentRecall.
BANK_FLAGS = 7
# Device texts: preset names and OEM names hold 12 characters, output names 9.
PRESET_NAME_LENGTH = 12
OUTPUT_NAME_LENGTH = 9

# Settings a bank does not carry: status values, the device's own preset
# number, and the amplifier form of the voltage limit, which the application
# derives from "limiter/vx_threshold" and "limiter/vx_threshold_hide".
BANK_SKIPPED_SETTINGS = {"meter", "module_preset_number", "limiter/vx_threshold_volts",
                         "limiter/vx_threshold_volts_hide"}

MODEL_CODES = {
    "V8": "V8", "V10": "V10", "V12": "V12", "V15": "V15",
    "V15 SUB": "V15S", "V18 SUB": "V18S", "V218 SUB": "V218S", "V21 INFRA": "V21I",
    "VLA8": "VLA8", "VLA10": "VLA10", "VLA12": "VLA12",
    "WEDGE 12": "W12", "WEDGE 15": "W15", "VC6": "VC6", "VC10": "VC10",
}
VARIANT_CODES = {
    "FULL RANGE": "FR", "MONITOR": "MON", "DOWN FILL": "DF", "FRONT FILL": "FF", "WIDE SPREAD": "WS",
    "BI-AMP": "BI", "BI-AMP LO": "BI_LO", "BI-AMP HI": "BI_HI",
    "CARDIOID": "CARD", "DIRECT RADIATION": "DIR", "CARDIOID REAR": "CARD_R",
    "ACTIVE": "ACT", "PASSIVE": "PAS", "ACTIVE LO": "ACT_LO", "ACTIVE HI": "ACT_HI",
    "3-WAY": "3W", "3-WAY LONG THROW": "3W_LT", "3-WAY LO": "3W_LO", "3-WAY MID": "3W_MID",
    "3-WAY HI": "3W_HI", "3-WAY LONG THROW HI": "LT_HI",
}

# Catalogue models in the order each bank takes their variants; a bank takes
# every variant of a model in catalogue order, then the next model, until 49.
BANK_MODELS = {
    "STANDARD": ["V8", "V10", "V12", "V15", "V15 SUB", "V18 SUB", "WEDGE 12", "WEDGE 15", "VLA8",
                 "VLA10", "VC6", "VC10", "V218 SUB"],
    "INSTALL": ["VC6", "VC10", "V8", "V10", "V12", "V15", "V15 SUB", "V18 SUB", "VLA8", "VLA10",
                "V218 SUB", "V21 INFRA"],
    "TOURING": ["VLA12", "VLA10", "VLA8", "V218 SUB", "V21 INFRA", "V18 SUB", "WEDGE 15", "WEDGE 12",
                "V15", "V12", "V15 SUB", "V10"],
}


def bank_file(kind):
    return os.path.join(HERE, "VOSSA_PELION_%s_BANK_V242.json" % kind)


def latin1_text(text, length):
    text.encode("latin-1")
    if len(text) > length or "?" in text or any(not (" " <= c <= "~") for c in text):
        raise ValueError("not a device text of %d characters: %r" % (length, text))
    return text


def bank_outputs(outputs):
    """The bank form of a variant's outputs: "[01]", "[02]", ... to settings."""
    result = {}
    for key, settings in outputs.items():
        latin1_text(settings["name"], OUTPUT_NAME_LENGTH)
        result[key] = {k: v for k, v in sorted(settings.items()) if k not in BANK_SKIPPED_SETTINGS}
    return result


def bank_preset(document, number, name, variant_entry):
    """Adds preset `number` made of a catalogue variant to a bank document."""
    prefix = "preset/%d/" % number
    document[prefix + "preset_name"] = latin1_text(name, PRESET_NAME_LENGTH)
    document[prefix + "flags"] = BANK_FLAGS
    document[prefix + "out_count"] = variant_entry["out_count"]
    # Only the name indexes of the device output positions the variant uses.
    for k in range(variant_entry["out_count"]):
        position = POSITIONS[k]
        document[prefix + "out%d_name_index" % (position + 1)] = variant_entry["name_indexes"][position]
    document[prefix + "data"] = {
        "firmware_version": BANK_FIRMWARE_VERSION,
        "model_number": BANK_MODEL_NUMBER,
        "oem_name": latin1_text(BANK_OEM_NAME, PRESET_NAME_LENGTH),
        "outputs": bank_outputs(variant_entry["preset_data"]),
    }


def factory_bank(kind, models):
    by_name = {m["preset_model"]: m for m in models}
    document = {}
    flat = by_name["FLAT"]["preset_variants"][0]
    stereo = variant("STEREO", [flat["preset_data"]["[01]"], flat["preset_data"]["[01]"]])
    bank_preset(document, 1, "FLAT_STEREO", stereo)
    number = 2
    for model_name in BANK_MODELS[kind]:
        for v in by_name[model_name]["preset_variants"]:
            if number > BANK_PRESETS:
                break
            name = MODEL_CODES[model_name] + "_" + VARIANT_CODES[v["preset_name"]]
            bank_preset(document, number, name, v)
            number += 1
    if number <= BANK_PRESETS:
        raise ValueError("bank %s has only %d presets" % (kind, number - 1))
    names = [document["preset/%d/preset_name" % n] for n in range(1, BANK_PRESETS + 1)]
    if len(set(names)) != len(names):
        raise ValueError("bank %s repeats a preset name" % kind)
    if "[01]" not in document["preset/2/data"]["outputs"]:
        raise ValueError("preset 2 of bank %s has no output 1" % kind)
    document["model_name"] = "Pelion"
    return document


def write_json(path, document):
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(document, indent=4) + "\n")


def main():
    models = catalogue()
    write_json(BANK_FILE, models)
    for kind in BANK_MODELS:
        write_json(bank_file(kind), factory_bank(kind, models))


if __name__ == "__main__":
    main()
