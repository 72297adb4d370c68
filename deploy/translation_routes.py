"""Which Apertium pairs translate a pair of Tralucent's language ids: one pair directly, or two
through one intermediate language.

Run as a program, prints every pair of the catalogue that the modes in a folder can translate:
    translation_routes.py MODES-FOLDER
one line each, "SOURCE TARGET", followed by "via ID" when the way goes through another language.
"""
import sys

# The language ids of Tralucent's catalogue, as the client sends them.
CATALOGUE_IDS = (
    "af sq ar be bg ca zh zh-TW hr cs da nl en et fi fr gl de el iw hi hu is id it ja ko lv lt "
    "mk ms mt no fa pl pt ro ru sr sk sl es sw sv tl th tr uk vi"
).split()

# Apertium's codes for an id, most wanted first, where the id alone does not name them.
SPECIAL_CODES = {
    "no": ("nob", "nno"),
    "hr": ("hbs_HR", "hbs"),
    "sr": ("hbs_SR", "hbs"),
    "ms": ("zlm",),
    "iw": ("heb",),
    "zh-TW": ("zho_TW",),
}

# Intermediate languages, best first: those with the most and the most mature pairs.
PREFERRED_PIVOTS = ("spa", "eng", "cat", "fra", "por")


def apertium_codes(language_id, to_alpha3_code):
    """The Apertium codes that may stand for a client's language id."""
    if language_id in SPECIAL_CODES:
        return SPECIAL_CODES[language_id]
    return (to_alpha3_code(language_id),)


def find_route(source_id, target_id, pairs, to_alpha3_code):
    """A list of one or two (source, target) Apertium pairs, or None when there is no way.

    `pairs` holds the installed pairs as "src-trg" texts of Apertium codes.
    """
    if source_id == target_id:
        return None
    sources = apertium_codes(source_id, to_alpha3_code)
    targets = apertium_codes(target_id, to_alpha3_code)
    for source in sources:
        for target in targets:
            if "%s-%s" % (source, target) in pairs:
                return [(source, target)]
    # Intermediate languages are plain languages, not a variety of one.
    middles = {pair.split("-", 1)[1] for pair in pairs} & {pair.split("-", 1)[0] for pair in pairs}
    middles = [code for code in middles if "_" not in code]
    middles.sort(key=lambda code: (PREFERRED_PIVOTS.index(code)
                                   if code in PREFERRED_PIVOTS else len(PREFERRED_PIVOTS), code))
    for middle in middles:
        for source in sources:
            for target in targets:
                if source == middle or target == middle:
                    continue
                if ("%s-%s" % (source, middle) in pairs
                        and "%s-%s" % (middle, target) in pairs):
                    return [(source, middle), (middle, target)]
    return None


def id_of_code(code):
    """The catalogue id that a plain Apertium code stands for, for showing a route."""
    for language_id in CATALOGUE_IDS:
        if code in SPECIAL_CODES.get(language_id, ()):
            return language_id
    from apertium_apy.utils import to_alpha2_code
    return to_alpha2_code(code)


def catalogue_routes(pairs, to_alpha3_code):
    """(source id, target id, intermediate id or None) for every reachable pair of the catalogue."""
    routes = []
    for source_id in CATALOGUE_IDS:
        for target_id in CATALOGUE_IDS:
            route = find_route(source_id, target_id, pairs, to_alpha3_code)
            if route:
                middle = id_of_code(route[0][1]) if len(route) == 2 else None
                routes.append((source_id, target_id, middle))
    return routes


def installed_pairs(modes_folder):
    from apertium_apy.mode_search import search_path
    modes = search_path(modes_folder, verbosity=0)
    return {"%s-%s" % (source, target) for _, source, target in modes["pair"]}


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write("Usage: translation_routes.py MODES-FOLDER\n")
        return 2
    from apertium_apy.utils import to_alpha3_code
    for source_id, target_id, middle in catalogue_routes(installed_pairs(arguments[0]),
                                                         to_alpha3_code):
        print("%s %s%s" % (source_id, target_id, " via " + middle if middle else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
