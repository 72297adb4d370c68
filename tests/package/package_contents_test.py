#!/usr/bin/python3
"""The Debian package as built: its control fields, its files, the checks Debian's tools make of
it (lintian, desktop-file-validate, appstreamcli) and the manual page written from --help.

Usage: package_contents_test.py PACKAGE-FOLDER SOURCE-FOLDER PROGRAM VERSION
(PROGRAM is the build tree's tralucent, whose --help and --screenshots the package must match.)
"""
import glob
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

PACKAGE_FOLDER, SOURCE, PROGRAM, VERSION = sys.argv[1:5]
del sys.argv[1:5]
# The six languages whose data the package depends on; the others' data it recommends.
OCR_CODES = ["eng", "spa", "fra", "deu", "ita", "nld"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
TIMEOUT = 300


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, **options)


def recommended_ocr_codes():
    with open(os.path.join(SOURCE, "resources/ocr-languages.txt")) as file:
        lines = [line.split("#")[0].split() for line in file]
    return [words[0] for words in lines if words[1:] == ["recommended"]]


def translation_service_packages():
    with open(os.path.join(SOURCE, "scripts/packages/translation.txt")) as file:
        return [line.strip() for line in file if line.strip() and not line.startswith("#")]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        packages = glob.glob(os.path.join(PACKAGE_FOLDER, "tralucent_*.deb"))
        if len(packages) != 1:
            raise AssertionError("expected one package in %s, found %s" % (PACKAGE_FOLDER, packages))
        cls.deb = packages[0]
        cls.folder = tempfile.TemporaryDirectory()
        cls.root = cls.folder.name
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=TIMEOUT)
        # "-rwxr-xr-x root/root 1109872 2026-12-16 05:40 ./usr/bin/tralucent"
        cls.listing = [line.split(None, 5) for line in
                       run("dpkg-deb", "-c", cls.deb).stdout.splitlines()]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_control_fields(self):
        architecture = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb),
                         "tralucent_%s_%s.deb" % (VERSION, architecture))
        expected = {"Package": "tralucent", "Version": VERSION, "Architecture": architecture,
                    "Section": "utils", "Priority": "optional",
                    "Homepage": "https://tralucent.app/"}
        for name, value in expected.items():
            self.assertEqual(self.field(name), value, name)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], "translate typed or photographed text")
        self.assertTrue(all(line.startswith(" ") and len(line) <= 80 for line in description[1:]))

    def test_dependencies(self):
        depends = [alternatives.strip() for alternatives in self.field("Depends").split(",")]
        names = [re.sub(r" \(.*\)", "", alternatives) for alternatives in depends]
        wanted = (["tesseract-ocr-" + code for code in OCR_CODES + ["osd"]] +
                  ["libtesseract5", "python3", "fonts-dejavu-core"] +
                  [name if name != "nginx-light" else "nginx-light | nginx"
                   for name in translation_service_packages()] +
                  # found by dpkg-shlibdeps in the program's own libraries
                  ["libqt6core6", "libqt6widgets6", "libplist3", "libjpeg62-turbo", "libc6"])
        for name in wanted:
            self.assertIn(name, names)
        self.assertTrue(any(name.startswith("libicu") for name in names))
        self.assertEqual(len(names), len(set(names)), depends)
        recommends = [re.sub(r" \(.*\)", "", name.strip())
                      for name in self.field("Recommends").split(",")]
        self.assertGreaterEqual(len(recommended_ocr_codes()), 40)
        self.assertEqual(sorted(recommends),
                         sorted("tesseract-ocr-" + code.replace("_", "-")
                                for code in recommended_ocr_codes()))
        self.assertFalse(set(recommends) & set(names))

    def test_files_are_in_their_standard_places(self):
        wanted = ["usr/bin/tralucent",
                  "usr/libexec/tralucent/translation-service",
                  "usr/libexec/tralucent/apy-loopback",
                  "usr/libexec/tralucent/translation_routes.py",
                  "usr/share/tralucent/help.html",
                  "usr/share/tralucent/tralucent@2x.png",
                  "usr/share/applications/tralucent.desktop",
                  "usr/share/metainfo/app.tralucent.Tralucent.metainfo.xml",
                  "usr/share/man/man1/tralucent.1.gz",
                  "usr/share/doc/tralucent/copyright",
                  "usr/share/doc/tralucent/changelog.gz"]
        wanted += ["usr/share/icons/hicolor/%dx%d/apps/tralucent.png" % (size, size)
                   for size in ICON_SIZES]
        wanted += ["usr/share/tralucent/%s.unicharset" % code
                   for code in OCR_CODES + recommended_ocr_codes()]
        for relative in wanted:
            self.assertTrue(os.path.isfile(self.path(relative)), relative)
        for program in ["usr/bin/tralucent", "usr/libexec/tralucent/translation-service",
                        "usr/libexec/tralucent/apy-loopback"]:
            self.assertTrue(os.access(self.path(program), os.X_OK), program)
        for mode, owner, _, _, _, name in self.listing:
            self.assertEqual(owner, "root/root", name)
            self.assertTrue(name.startswith("./usr/"), name)
            if not mode.startswith("l"):
                self.assertNotIn("w", mode[4:], name)  # nothing writable by others
        # Nothing of the build tree came along.
        self.assertFalse([entry[5] for entry in self.listing
                          if re.search(r"CMakeFiles|\.cmake|_autogen|/tests?/", entry[5])])

    def test_ocr_data_links_to_the_tesseract_data_packages(self):
        for code in OCR_CODES + recommended_ocr_codes() + ["osd"]:
            link = self.path("usr/share/tralucent/%s.traineddata" % code)
            self.assertTrue(os.path.islink(link), link)
            target = os.path.normpath(os.path.join("/usr/share/tralucent", os.readlink(link)))
            self.assertEqual(target, "/usr/share/tesseract-ocr/5/tessdata/%s.traineddata" % code)
            self.assertTrue(os.path.isfile(target))

    def test_changelog_names_this_version(self):
        with gzip.open(self.path("usr/share/doc/tralucent/changelog.gz"), "rt") as file:
            self.assertEqual(file.readline().split()[:2], ["tralucent", "(%s)" % VERSION])

    def test_the_program_is_stripped(self):
        self.assertNotIn(".debug_info", run("readelf", "-S", self.path("usr/bin/tralucent")).stdout)

    def test_lintian_finds_no_error_and_no_warning(self):
        result = run("lintian", "--allow-root", "--pedantic", self.deb)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        print("lintian:", *(tags or ["no tags"]), sep="\n  ")
        self.assertFalse([tag for tag in tags if tag[0] in "EW"], result.stdout + result.stderr)

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = run("desktop-file-validate",
                      self.path("usr/share/applications/tralucent.desktop"))
        self.assertEqual((desktop.returncode, desktop.stdout.strip()), (0, ""))
        metainfo = self.path("usr/share/metainfo/app.tralucent.Tralucent.metainfo.xml")
        appstream = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(appstream.returncode, 0, appstream.stdout + appstream.stderr)
        tree = ElementTree.parse(metainfo).getroot()
        self.assertEqual(tree.find("launchable").text, "tralucent.desktop")
        self.assertEqual(tree.find("releases/release").get("version"), VERSION)
        self.assertIsNotNone(tree.find("content_rating"))
        # The screenshots are ones the program renders.
        with tempfile.TemporaryDirectory() as shots:
            rendered = run(PROGRAM, "--screenshots", shots,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen",
                                    TRALUCENT_RESOURCES=self.path("usr/share/tralucent")))
            self.assertEqual(rendered.returncode, 0, rendered.stderr)
            names = set(os.listdir(shots))
        images = [os.path.basename(image.text) for image in tree.iter("image")]
        self.assertTrue(images)
        self.assertTrue(set(images) <= names, images)

    def test_icons_have_their_folders_sizes(self):
        for size in ICON_SIZES:
            with open(self.path("usr/share/icons/hicolor/%dx%d/apps/tralucent.png"
                                % (size, size)), "rb") as file:
                header = file.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    def test_manual_page_is_the_programs_help_compressed_as_debian_does(self):
        page = self.path("usr/share/man/man1/tralucent.1.gz")
        with open(page, "rb") as file:
            header = file.read(10)
        # gzip -9n: no file name, no time stamp, best compression
        self.assertEqual(header[3] & 0x08, 0)
        self.assertEqual(struct.unpack("<I", header[4:8])[0], 0)
        self.assertEqual(header[8], 2)
        with gzip.open(page, "rt", encoding="utf-8") as file:
            source = file.read()
        self.assertTrue(source.startswith('.TH TRALUCENT 1 "" "tralucent %s"' % VERSION))
        rendered = run("man", "--warnings", "-l", page,
                       env=dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8"))
        self.assertEqual(rendered.returncode, 0)
        self.assertEqual(rendered.stderr, "")
        text = re.sub(r".\x08", "", rendered.stdout)
        words = lambda lines: " ".join(" ".join(lines).split())
        help_lines = run(PROGRAM, "--help").stdout.splitlines()
        self.assertIn("tralucent - translate typed or photographed text", text)
        # Every command's usage and summary, as --help gives them.
        for line in help_lines:
            if line.startswith("  ") and not line.startswith("   "):
                self.assertIn(words([line]), words(text.splitlines()), line)
            elif line.startswith("      "):
                self.assertIn(words([line]), words(text.splitlines()), line)
        self.assertIn("ENVIRONMENT", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
