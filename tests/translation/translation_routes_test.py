#!/usr/bin/python3
"""How the local service finds its way from one language id to another.

Usage: translation_routes_test.py DEPLOY-FOLDER
"""
import importlib.machinery
import importlib.util
import os
import re
import sys
import unittest

DEPLOY = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "deploy")
sys.path.insert(0, DEPLOY)
import translation_routes  # noqa: E402

CODES = {"en": "eng", "es": "spa", "it": "ita", "ca": "cat", "fr": "fra", "da": "dan",
         "sv": "swe", "mk": "mkd", "id": "ind"}


def alpha3(language_id):
    return CODES.get(language_id, language_id)


PAIRS = {"eng-spa", "spa-eng", "spa-eng_US", "ita-spa", "spa-ita", "ita-cat", "cat-ita",
         "cat-eng", "eng-cat", "fra-cat", "nob-dan", "dan-nob", "swe-dan", "eng-hbs_HR",
         "hbs-eng", "mkd-hbs_HR", "zlm-ind", "eng-cat_valencia", "cat_valencia-fra"}


def route(source, target):
    return translation_routes.find_route(source, target, PAIRS, alpha3)


class Routes(unittest.TestCase):
    def test_a_direct_pair_comes_first(self):
        self.assertEqual(route("it", "es"), [("ita", "spa")])
        self.assertEqual(route("en", "es"), [("eng", "spa")])

    def test_otherwise_one_intermediate_language_preferring_spanish(self):
        # Italian reaches English both through Spanish and through Catalan.
        self.assertEqual(route("it", "en"), [("ita", "spa"), ("spa", "eng")])
        self.assertEqual(route("fr", "it"), [("fra", "cat"), ("cat", "ita")])

    def test_ids_whose_codes_differ(self):
        self.assertEqual(route("no", "da"), [("nob", "dan")])
        self.assertEqual(route("en", "hr"), [("eng", "hbs_HR")])
        self.assertEqual(route("hr", "en"), [("hbs", "eng")])
        self.assertEqual(route("ms", "id"), [("zlm", "ind")])
        self.assertEqual(route("mk", "hr"), [("mkd", "hbs_HR")])

    def test_no_way_gives_none(self):
        self.assertIsNone(route("es", "da"))  # would take two intermediate languages
        self.assertIsNone(route("de", "en"))
        self.assertIsNone(route("en", "en"))

    def test_a_variety_is_never_the_intermediate_language(self):
        self.assertIsNone(route("en", "fr"))  # only through Valencian

    def test_catalogue_routes_name_the_intermediate_language_by_its_id(self):
        routes = translation_routes.catalogue_routes(PAIRS, alpha3)
        self.assertIn(("it", "en", "es"), routes)
        self.assertIn(("it", "es", None), routes)
        self.assertNotIn("es", [source for source, target, _ in routes if target == "da"])


def load_adapter():
    loader = importlib.machinery.SourceFileLoader("apy_loopback",
                                                  os.path.join(DEPLOY, "apy-loopback"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class TranslatedText(unittest.TestCase):
    """What the translation processes do to the engine's output before it is sent."""

    @classmethod
    def setUpClass(cls):
        cls.adapter = load_adapter()

    def test_the_engines_marks_go_and_the_persons_own_stay(self):
        for original, translated, expected in [
                ("El perro xyzzyq come", "The dog *xyzzyq eats", "The dog xyzzyq eats"),
                ("casas", "#house", "house"),
                ("la mesa", "the @mesa", "the mesa"),
                ("nº #1 y @pepe", "no. #1 and @pepe", "no. #1 and @pepe"),
                ("*hola*", "*hello*", "*hello*"),
                ("#1 xyzzyq", "#1 #xyzzyq", "#1 xyzzyq"),
                ("5 * 3 = 15", "5 * 3 = 15", "5 * 3 = 15"),
                ("Él dijo", "*Él said", "Él said")]:
            self.assertEqual(self.adapter.without_marks(translated, original), expected,
                             (original, translated))

    def test_html_is_escaped_as_the_protocol_sends_it(self):
        self.assertEqual(self.adapter.escape_html('He said "hi" <b>x</b> &amp; it\'s'),
                         "He said &quot;hi&quot; &lt;b&gt;x&lt;/b&gt; &amp;amp; it&#39;s")


class Catalogue(unittest.TestCase):
    def test_the_service_knows_the_applications_language_ids(self):
        with open(os.path.join(DEPLOY, "..", "src", "model", "Settings.cpp")) as file:
            ids = re.findall(r'\{"[^"]+", "([^"]+)", (?:"[a-z]+"|nullptr), "[a-z_]+"\}',
                             file.read())
        self.assertEqual(len(ids), 49)
        self.assertEqual(sorted(ids), sorted(translation_routes.CATALOGUE_IDS))


if __name__ == "__main__":
    unittest.main()
