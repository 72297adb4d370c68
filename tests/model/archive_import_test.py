"""`tralucent archive import` of folders it should not trust, and listings that must read back.

Usage: archive_import_test.py TRALUCENT
"""
import json
import os
import plistlib
import resource
import struct
import subprocess
import sys
import tempfile
import zlib
from pictures import png

tralucent = sys.argv[1]
failures = 0
UID_TEXT = '00112233-4455-6677-8899-AABBCCDDEEFF'
PHOTO = f'{UID_TEXT}.{UID_TEXT}.png'
THUMBNAIL = f'{UID_TEXT}_t.{UID_TEXT}_t.png'
LARGEST_PICTURE = 100_000_000 * 4


def check(name, condition, detail=''):
    global failures
    print(('ok   ' if condition else 'FAIL ') + name + ('' if condition else ': ' + detail))
    failures += 0 if condition else 1


def environment(documents):
    return dict(os.environ, TRALUCENT_DOCUMENTS=documents, TZ='UTC', LANG='en_US.UTF-8',
                LC_ALL='en_US.UTF-8')


def run(documents, *arguments, timeout=120):
    try:
        return subprocess.run([tralucent, *arguments], env=environment(documents),
                              capture_output=True, timeout=timeout, text=True)
    except subprocess.TimeoutExpired as expired:
        return subprocess.CompletedProcess(expired.cmd, None, '', f'timed out after {timeout} s')


def entry(text, uid=None, date='2010-07-05T05:20:00.250Z'):
    return {'date': date, 'status': 'translated', 'statusCode': 2, 'sourceLanguageId': 'es',
            'targetLanguageId': 'en', 'originalText': text, 'translatedText': text.upper(),
            'uid': uid}


def write(path, data, mode=0o644):
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, mode)


def listing_folder(parent, name, entries):
    folder = os.path.join(parent, name)
    os.makedirs(folder)
    with open(os.path.join(folder, 'archive.json'), 'w', encoding='utf-8') as f:
        json.dump(entries, f)
    return folder


def sparse_picture(path, size):
    with open(path, 'wb') as f:
        f.write(png())
        f.truncate(size)


def listed(documents):
    result = run(documents, 'archive', 'list', '--json')
    return json.loads(result.stdout) if result.returncode == 0 else result.stderr


# Pictures are looked at before anything is copied: a link, what is no PNG image, what no photo
# is as large as, and more than one import copies are refused, naming the file and why; nothing
# reaches Memories and the archive stays as it was.
with tempfile.TemporaryDirectory() as parent:
    secret = os.path.join(parent, 'id_private')
    write(secret, b'-----BEGIN PRIVATE KEY-----\n', 0o600)
    good = os.path.join(parent, 'good.png')
    write(good, png())
    os.mkfifo(os.path.join(parent, 'fifo'))

    def link_to(target):
        return lambda path: os.symlink(target, path)

    def header_claiming(width, height):
        return lambda path: write(path, png()[:16] + struct.pack('>II', width, height) + png()[24:])

    cases = [
        ('a link to a private file', link_to(secret), 'symbolic link'),
        ('a link to a PNG image', link_to(good), 'symbolic link'),
        ('a text file', lambda path: write(path, b'just some text, long enough to be a picture'),
         'not a PNG image'),
        ('an empty file', lambda path: write(path, b''), 'not a PNG image'),
        ('a PNG signature alone', lambda path: write(path, png()[:8]), 'not a PNG image'),
        ('more pixels than a photo (10001 x 10000)', header_claiming(10001, 10000),
         'more than a picture has'),
        ('a FIFO', lambda path: os.mkfifo(path), 'not a regular file'),
        ('a folder', lambda path: os.mkdir(path), 'not a regular file'),
        ('one byte larger than a picture may be',
         lambda path: sparse_picture(path, LARGEST_PICTURE + 1), 'larger than any picture'),
    ]
    for number, (name, make, reason) in enumerate(cases):
        # A job with good pictures first: none of them may stay behind either.
        good_uid = '00112233-4455-6677-8899-000000000001'
        source = listing_folder(parent, f'source{number}', [entry('first', good_uid),
                                                             entry('with pictures', UID_TEXT)])
        write(os.path.join(source, f'{good_uid}.{good_uid}.png'), png())
        write(os.path.join(source, f'{good_uid}_t.{good_uid}_t.png'), png(1, 1))
        write(os.path.join(source, THUMBNAIL), png(1, 1))
        make(os.path.join(source, PHOTO))
        documents = os.path.join(parent, f'documents{number}')
        refused = run(documents, 'archive', 'import', source)
        check(f'import of {name}: refused, naming the file and why',
              refused.returncode == 1 and os.path.join(source, PHOTO) in refused.stderr
              and reason in refused.stderr, repr(refused))
        memories = os.path.join(documents, 'Memories')
        check(f'import of {name}: nothing copied, no archive',
              (not os.path.exists(memories) or os.listdir(memories) == [])
              and not os.path.exists(os.path.join(documents, 'memories.plist')),
              repr(os.listdir(documents) if os.path.exists(documents) else None))

    # At the bounds: pixels exactly as many as a photo may have, a file exactly as large.
    for name, make in (('as many pixels as a photo may have (10000 x 10000)',
                        header_claiming(10000, 10000)),
                       ('as large as a picture may be',
                        lambda path: sparse_picture(path, LARGEST_PICTURE))):
        source = listing_folder(parent, 'bound-' + str(abs(hash(name))),
                                [entry('with pictures', UID_TEXT)])
        write(os.path.join(source, THUMBNAIL), png(1, 1))
        make(os.path.join(source, PHOTO))
        documents = os.path.join(parent, 'bound-documents-' + str(abs(hash(name))))
        accepted = run(documents, 'archive', 'import', source)
        check(f'import of {name}: accepted', accepted.returncode == 0, repr(accepted))

    # All pictures together: more than 16 GB is refused before anything is copied.
    entries = [entry(f'job {n}', f'00112233-4455-6677-8899-{n:012X}') for n in range(22)]
    many = listing_folder(parent, 'many', entries)
    for job in entries:
        for name in (f'{job["uid"]}.{job["uid"]}.png', f'{job["uid"]}_t.{job["uid"]}_t.png'):
            sparse_picture(os.path.join(many, name), LARGEST_PICTURE)
    documents = os.path.join(parent, 'many-documents')
    refused = run(documents, 'archive', 'import', many, timeout=60)
    check('pictures over 16 GB together: refused before any is copied',
          refused.returncode == 1 and 'more than 16 GB' in refused.stderr
          and not os.path.exists(os.path.join(documents, 'Memories'))
          and not os.path.exists(os.path.join(documents, 'memories.plist')), repr(refused))

    # Pictures go only into a real Memories folder, as the window's saver writes them.
    source = listing_folder(parent, 'linked-memories', [entry('with pictures', UID_TEXT)])
    write(os.path.join(source, PHOTO), png())
    write(os.path.join(source, THUMBNAIL), png(1, 1))
    documents = os.path.join(parent, 'linked-documents')
    elsewhere = os.path.join(parent, 'elsewhere')
    os.makedirs(documents)
    os.makedirs(elsewhere)
    os.symlink(elsewhere, os.path.join(documents, 'Memories'))
    refused = run(documents, 'archive', 'import', source)
    check('a linked Memories folder: refused', refused.returncode == 1
          and 'symbolic link' in refused.stderr and os.listdir(elsewhere) == []
          and not os.path.exists(os.path.join(documents, 'memories.plist')), repr(refused))

    # A good import: pictures owner-only in the source get the saver's permissions, not theirs.
    os.chmod(os.path.join(source, PHOTO), 0o600)
    os.chmod(os.path.join(source, THUMBNAIL), 0o755)
    documents = os.path.join(parent, 'good-documents')
    imported = run(documents, 'archive', 'import', source)
    mask = os.umask(0)
    os.umask(mask)
    modes = {name: os.stat(os.path.join(documents, 'Memories', name)).st_mode & 0o777
             for name in (PHOTO, THUMBNAIL)} if imported.returncode == 0 else {}
    check('a good import: pictures with the permissions new files get',
          imported.returncode == 0 and set(modes.values()) == {0o666 & ~mask}, repr((imported, modes)))

# Every date the archive holds is exported and imported back as itself: years 1-9999 as ISO 8601
# writes them, the others (and year 0, 1 BC) in the expanded form with a sign and six digits.
def days_from_civil(year, month, day):
    year -= month <= 2
    era = year // 400
    of_era = year - era * 400
    of_year = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    of_era_days = of_era * 365 + of_era // 4 - of_era // 100 + of_year
    return era * 146097 + of_era_days - 719468


def seconds_since_2001(year, month, day, hms=0.0):
    return (days_from_civil(year, month, day) - days_from_civil(2001, 1, 1)) * 86400.0 + hms


def archive_with_times(path, times):
    UID = plistlib.UID
    objects = ['$null', {}, {'$classname': 'NSMutableArray',
                             '$classes': ['NSMutableArray', 'NSArray', 'NSObject']},
               {'$classname': 'TranslateJob', '$classes': ['TranslateJob', 'NSObject']},
               {'$classname': 'NSDate', '$classes': ['NSDate', 'NSObject']}]
    references = []
    for number, time in enumerate(times):
        objects.append({'NS.time': time, '$class': UID(4)})
        objects.append(f'job {number}')
        objects.append({'$class': UID(3), 'Status': 2, 'Date': UID(len(objects) - 2),
                        'OriginalText': UID(len(objects) - 1)})
        references.append(UID(len(objects) - 1))
    objects[1] = {'NS.objects': references, '$class': UID(2)}
    with open(path, 'wb') as f:
        plistlib.dump({'$version': 100000, '$archiver': 'NSKeyedArchiver',
                       '$top': {'Memories': UID(1)}, '$objects': objects}, f,
                      fmt=plistlib.FMT_BINARY)


with tempfile.TemporaryDirectory() as parent:
    dates = [
        ((1, 1, 1), 0.0, '0001-01-01T00:00:00.000Z'),
        ((9999, 12, 31), 86399.999, '9999-12-31T23:59:59.999Z'),
        ((10000, 1, 1), 0.0, '+010000-01-01T00:00:00.000Z'),
        ((0, 12, 31), 86399.0, '0000-12-31T23:59:59.000Z'),
        ((-1, 1, 1), 0.5, '-000001-01-01T00:00:00.500Z'),
        ((-90000, 3, 1), 0.0, '-090000-03-01T00:00:00.000Z'),
        ((96000, 2, 29), 0.0, "+096000-02-29T00:00:00.000Z"),
        ((2010, 7, 5), 19200.25, '2010-07-05T05:20:00.250Z'),
    ]
    source = os.path.join(parent, 'source')
    os.makedirs(source)
    archive_with_times(os.path.join(source, 'memories.plist'),
                       [seconds_since_2001(*day, hms) for day, hms, _ in dates])
    original = listed(source)
    check('dates: listed as ISO 8601, expanded outside 0000-9999',
          [job['date'] for job in original] == [text for _, _, text in dates]
          if isinstance(original, list) else False, repr(original))
    exported = run(source, 'archive', 'export', os.path.join(parent, 'moved'))
    copy = os.path.join(parent, 'copy')
    imported = run(copy, 'archive', 'import', os.path.join(parent, 'moved'))
    check('dates: the export imports back whole',
          exported.returncode == 0 and imported.returncode == 0 and listed(copy) == original,
          repr((exported, imported)))
    again = run(copy, 'archive', 'import', os.path.join(parent, 'moved'))
    check('dates: importing again adds nothing', f'imported 0 of {len(dates)}' in again.stdout,
          repr(again))
    for text in ('-000000-01-01T00:00:00.000Z', '+010000-13-01T00:00:00.000Z',
                 '+10000-01-01T00:00:00.000Z', '10000-01-01T00:00:00.000Z'):
        bad = listing_folder(parent, 'bad' + text.replace(':', ''), [entry('x', date=text)])
        refused = run(os.path.join(parent, 'fresh'), 'archive', 'import', bad)
        check(f'date {text}: refused', refused.returncode == 1 and 'entry 1' in refused.stderr,
              repr(refused))

# Texts holding NUL are saved without it: compared as saved, importing again adds nothing.
with tempfile.TemporaryDirectory() as parent:
    source = listing_folder(parent, 'source', [entry('a\u0000b'), entry('plain'),
                                              dict(entry('x'), sourceLanguageId='e\u0000s')])
    documents = os.path.join(parent, 'documents')
    first = run(documents, 'archive', 'import', source)
    jobs = listed(documents)
    check('NUL: saved without it', first.returncode == 0 and isinstance(jobs, list)
          and [job['originalText'] for job in jobs] == ['ab', 'plain', 'x']
          and jobs[2]['sourceLanguageId'] == 'es', repr((first, jobs)))
    for attempt in range(2):
        again = run(documents, 'archive', 'import', source)
        check(f'NUL: importing again adds nothing ({attempt + 1})',
              again.returncode == 0 and 'imported 0 of 3' in again.stdout
              and len(listed(documents)) == 3, repr(again))

# A job listed twice is added once; a status code must be a whole 32-bit number.
with tempfile.TemporaryDirectory() as parent:
    twice = listing_folder(parent, 'twice', [entry('same', UID_TEXT), entry('same', UID_TEXT),
                                             entry('text'), entry('text')])
    documents = os.path.join(parent, 'documents')
    imported = run(documents, 'archive', 'import', twice)
    check('a job listed twice: added once', imported.returncode == 0
          and 'imported 2 of 4' in imported.stdout and len(listed(documents)) == 2, repr(imported))
    for code, accepted in ((1.5, False), (2147483647, True), (2147483648, False),
                           (-2147483648, True), (-2147483649, False)):
        folder = listing_folder(parent, f'status{code}', [dict(entry('x'), statusCode=code)])
        result = run(os.path.join(parent, f'documents{code}'), 'archive', 'import', folder)
        check(f'status code {code}: ' + ('accepted' if accepted else 'refused'),
              (result.returncode == 0) == accepted
              and (accepted or 'entry 1 of the listing' in result.stderr), repr(result))

# A listing that is no JSON array says what it is; one past the limit is refused unread.
with tempfile.TemporaryDirectory() as parent:
    for name, text, reason in (
            ('an object', '{}', 'a JSON object where the listing is an array'),
            ('a number', '5', 'no JSON array'),
            ('nothing', '  ', 'no JSON text'),
            ('an unclosed array', '[{"a": 1}', 'the array does not close'),
            ('a trailing comma', '[' + json.dumps(entry('x')) + ',]', 'no JSON value'),
            ('text after the array', '[] x', 'text after the array'),
            ('a broken entry', '[{"a": }]', 'at byte')):
        folder = os.path.join(parent, 'listing-' + str(abs(hash(name))))
        os.makedirs(folder)
        with open(os.path.join(folder, 'archive.json'), 'w') as f:
            f.write(text)
        refused = run(os.path.join(parent, 'documents'), 'archive', 'import', folder)
        check(f'listing of {name}: says what is wrong',
              refused.returncode == 1 and 'is no archive listing' in refused.stderr
              and reason in refused.stderr and 'no error occurred' not in refused.stderr,
              repr(refused))
    huge = os.path.join(parent, 'huge')
    os.makedirs(huge)
    with open(os.path.join(huge, 'archive.json'), 'wb') as f:
        f.write(b'[')
        f.truncate(512 * 1024 * 1024 + 1)
    refused = run(os.path.join(parent, 'documents'), 'archive', 'import', huge)
    check('a listing past 512 MB: refused unread', refused.returncode == 1
          and 'the file is too large' in refused.stderr, repr(refused))
    # Small entries cost the import more than their bytes: their number is bounded too.
    many = os.path.join(parent, 'many')
    os.makedirs(many)
    small = json.dumps(dict(entry(''), date=None))
    with open(os.path.join(many, 'archive.json'), 'w') as f:
        f.write('[' + ','.join([small] * 500_001) + ']')
    refused = run(os.path.join(parent, 'documents'), 'archive', 'import', many)
    check('a listing of more than 500,000 entries: refused', refused.returncode == 1
          and 'more than 500000 saved translations' in refused.stderr
          and not os.path.exists(os.path.join(parent, 'documents', 'memories.plist')),
          repr(refused))

# A large listing is read entry by entry: the import's memory stays within a small multiple of the
# listing's size (the whole parsed document took 16 times it).
with tempfile.TemporaryDirectory() as parent:
    text = 'Buenos d\u00edas, se\u00f1or. ' * 40
    entries = [entry(f'{number} {text}') for number in range(24000)]
    source = listing_folder(parent, 'source', entries)
    size = os.path.getsize(os.path.join(source, 'archive.json'))
    measure = ('import resource, subprocess, sys\n'
               'result = subprocess.run(sys.argv[1:], capture_output=True)\n'
               'print(result.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n')

    def peak(documents, *arguments):
        out = subprocess.run([sys.executable, '-c', measure, tralucent, *arguments],
                             env=environment(documents), capture_output=True, text=True,
                             timeout=600).stdout.split()
        return int(out[0]), int(out[1]) * 1024

    _, baseline = peak(os.path.join(parent, 'empty'), 'archive', 'list')
    code, used = peak(os.path.join(parent, 'documents'), 'archive', 'import', source)
    print(f'     listing {size >> 20} MB: peak {used >> 20} MB, at rest {baseline >> 20} MB')
    check('a large listing: imported within six times its size',
          code == 0 and used - baseline < 6 * size, f'{used} bytes for {size}')

sys.exit(1 if failures else 0)
