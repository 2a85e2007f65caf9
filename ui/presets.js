.pragma library
// Helpers of the preset views: look-ups and the sectioned preset list.

function get_preset_by_name(presets, name) {
    if (!presets)
        return null
    for (var i = 0; i < presets.length; ++i) {
        if (presets[i] && presets[i].name === name)
            return presets[i]
    }
    return null
}

function get_variant_id_from_name(variantNames, name) {
    if (!variantNames)
        return 0
    for (var i = variantNames.length - 1; i >= 0; --i) {
        if (variantNames[i] === name)
            return i
    }
    return 0
}

function find_preset_model_in_list(model, name) {
    if (!model)
        return -1
    for (var i = model.count - 1; i >= 0; --i) {
        if (model.get(i).presetName === name)
            return i
    }
    return -1
}

// The catalogue's families: name substrings in testing order, each with its
// section title and its place in the list.
var FAMILIES = [
    { match: "FLAT", section: "Flat", order: 0 },
    { match: "SUB", section: "Subwoofers", order: 3 },
    { match: "INFRA", section: "Subwoofers", order: 3 },
    { match: "VLA", section: "Line arrays", order: 2 },
    { match: "WEDGE", section: "Monitors", order: 4 },
    { match: "VC", section: "Columns", order: 5 },
    { match: "V", section: "Point source", order: 1 }
]
var OTHER_SECTION = { section: "Other", order: 6 }

function family_of(name) {
    for (var i = 0; i < FAMILIES.length; ++i) {
        if (name.indexOf(FAMILIES[i].match) >= 0)
            return FAMILIES[i]
    }
    return OTHER_SECTION
}

// Fills listModel with one row per preset, sectioned and ordered by family
// (library order within a family), and returns it.
function get_ordered_preset_list(presets, listModel) {
    var rows = []
    for (var i = 0; i < (presets ? presets.length : 0); ++i) {
        var p = presets[i]
        var family = family_of(p.name)
        var names = [], counts = []
        for (var v = 0; v < p.variantNames.length; ++v)
            names.push({ variantName: p.variantNames[v] })
        for (var c = 0; c < p.variantOutCounts.length; ++c)
            counts.push({ outCount: p.variantOutCounts[c] })
        rows.push({ presetName: p.name, variantNames: names, variantOutCounts: counts,
                    section: family.section, displayIndex: family.order * 1000 + i, expanded: false })
    }
    rows.sort(function (a, b) { return a.displayIndex - b.displayIndex })
    listModel.clear()
    for (var r = 0; r < rows.length; ++r)
        listModel.append(rows[r])
    return listModel
}
