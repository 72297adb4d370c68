"""`tralucent archive list [--json]` on real archive files.

Usage: archive_command_test.py TRALUCENT ARCHIVE_PEER_SCRIPT
"""
import json
import os
import plistlib
import struct
import subprocess
import sys
import tempfile
import zlib
from pictures import png

tralucent, peer = sys.argv[1], sys.argv[2]
failures = 0


def check(name, condition, detail=''):
    global failures
    print(('ok   ' if condition else 'FAIL ') + name + ('' if condition else ': ' + detail))
    failures += 0 if condition else 1


def run(documents, *arguments):
    environment = dict(os.environ, TRALUCENT_DOCUMENTS=documents, TZ='UTC', LANG='en_US.UTF-8',
                       LC_ALL='en_US.UTF-8')
    return subprocess.run([tralucent, *arguments], env=environment, capture_output=True,
                          timeout=60, text=True)


with tempfile.TemporaryDirectory() as documents:
    empty = run(documents, 'archive', 'list')
    check('no archive: nothing listed', empty.returncode == 0 and empty.stdout == '', repr(empty))
    empty_json = run(documents, 'archive', 'list', '--json')
    check('no archive: an empty JSON list',
          empty_json.returncode == 0 and json.loads(empty_json.stdout) == [], repr(empty_json))

    archive = os.path.join(documents, 'memories.plist')
    subprocess.run([sys.executable, peer, 'write', archive], check=True)
    listed = run(documents, 'archive', 'list', '--json')
    check('json exit code', listed.returncode == 0, listed.stderr)
    jobs = json.loads(listed.stdout)
    check('json: three jobs in order',
          [job['originalText'] for job in jobs] == ['Good morning', 'Buenos d\u00edas, se\u00f1or',
                                                     '\u4f60\u597d'], listed.stdout)
    first = jobs[0]
    uid = '00112233-4455-6677-8899-AABBCCDDEEFF'
    check('json: first job', first == {
        'date': '2010-07-05T05:20:00.250Z', 'mediumDate': 'Jul 5, 2010',
        'mediumTime': '5:20:00\u202fAM', 'status': 'translated', 'statusCode': 2,
        'sourceLanguageId': 'en', 'targetLanguageId': 'fr', 'originalText': 'Good morning',
        'translatedText': 'Bonjour', 'uid': uid, 'picture': f'{uid}.{uid}.png',
        'thumbnail': f'{uid}_t.{uid}_t.png'}, json.dumps(first))
    check('json: pending job without translation or pictures',
          jobs[1]['status'] == 'pending' and jobs[1]['translatedText'] is None
          and jobs[1]['picture'] is None and jobs[1]['uid'] is None, json.dumps(jobs[1]))

    text = run(documents, 'archive', 'list')
    lines = text.stdout.splitlines()
    check('text: first job', lines[:4] == [
        'Jul 5, 2010 5:20:00\u202fAM  translated  en -> fr', '  original: Good morning',
        '  translated: Bonjour', f'  pictures: {uid}.{uid}.png {uid}_t.{uid}_t.png'],
        repr(lines[:4]))
    check('text: pending job', lines[4:7] == [
        'Feb 21, 2011 4:53:20\u202fPM  pending  es -> en',
        '  original: Buenos d\u00edas, se\u00f1or', '  translated: (none)'], repr(lines[4:7]))
    check('listing creates nothing', sorted(os.listdir(documents)) == ['memories.plist'],
          repr(os.listdir(documents)))

    with open(archive, 'wb') as f:
        f.write(b'bplist00 broken')
    broken = run(documents, 'archive', 'list')
    check('unreadable archive: an error and a non-zero exit',
          broken.returncode != 0 and broken.stdout == ''
          and broken.stderr.startswith('tralucent: cannot read the archive'), repr(broken))
    with open(archive, 'rb') as f:
        check('unreadable archive: left as it is', f.read() == b'bplist00 broken')

    broken_json = run(documents, 'archive', 'list', '--json')
    check('unreadable archive in JSON: an empty list, the error and a non-zero exit',
          broken_json.returncode != 0 and json.loads(broken_json.stdout or 'null') == []
          and broken_json.stderr.startswith('tralucent: cannot read the archive'),
          repr(broken_json))

    # An archive found broken after some good records lists none of them.
    def hand_made(records):
        UID = plistlib.UID
        objects = ['$null', {}, {'$classname': 'NSMutableArray',
                                 '$classes': ['NSMutableArray', 'NSArray', 'NSObject']},
                   {'$classname': 'TranslateJob', '$classes': ['TranslateJob', 'NSObject']}]
        references = []
        for fields in records:
            record = {'$class': UID(3)}
            for key, value in fields.items():
                if isinstance(value, str):
                    objects.append(value)
                    value = UID(len(objects) - 1)
                record[key] = value
            objects.append(record)
            references.append(UID(len(objects) - 1))
        objects[1] = {'NS.objects': references, '$class': UID(2)}
        with open(archive, 'wb') as f:
            plistlib.dump({'$version': 100000, '$archiver': 'NSKeyedArchiver',
                           '$top': {'Memories': UID(1)}, '$objects': objects}, f,
                          fmt=plistlib.FMT_BINARY)

    good = {'Status': 1, 'OriginalText': 'fine'}
    hand_made([good] * 3 + [{'Status': 'two', 'OriginalText': 'broken'}] + [good] * 3)
    for arguments, expected in ((['archive', 'list'], ''), (['archive', 'list', '--json'], '[\n]\n')):
        late = run(documents, *arguments)
        check(f'broken after three records: nothing listed ({" ".join(arguments)})',
              late.returncode != 0 and late.stdout == expected
              and late.stderr.startswith('tralucent: cannot read the archive')
              and '"Status" holds no integer' in late.stderr, repr(late))

    # Two records naming the same pictures: the second is listed without them, as it loads.
    uid = '00112233-4455-6677-8899-AABBCCDDEEFF'
    hand_made([{'Status': 1, 'OriginalText': 'first', 'UID': uid},
               {'Status': 1, 'OriginalText': 'second', 'UID': uid}])
    shared = run(documents, 'archive', 'list', '--json')
    entries = json.loads(shared.stdout)
    check('pictures named twice: only the first keeps them',
          shared.returncode == 0 and [entry['uid'] for entry in entries] == [uid, None]
          and shared.stderr == 'tralucent: Warning: archive record 2 names the pictures of an earlier '
          'record; it is kept without pictures\n', repr(shared))

    # What the name points at is never trusted: no hang on a FIFO, no endless read of a device.
    os.remove(archive)
    for name, make in (('fifo', lambda: os.mkfifo(archive)),
                       ('link to /dev/zero', lambda: os.symlink('/dev/zero', archive)),
                       ('folder', lambda: os.mkdir(archive))):
        make()
        try:
            for arguments in (['archive', 'list'], ['archive', 'list', '--json']):
                refused = run(documents, *arguments)
                check(f'{name}: refused ({" ".join(arguments)})',
                      refused.returncode != 0 and 'not a regular file' in refused.stderr,
                      repr(refused))
        except subprocess.TimeoutExpired:
            check(f'{name}: refused without hanging', False)
        if os.path.isdir(archive) and not os.path.islink(archive):
            os.rmdir(archive)
        else:
            os.remove(archive)

with tempfile.TemporaryDirectory() as parent:
    missing = os.path.join(parent, 'not', 'yet')
    for arguments in (['archive', 'list'], ['archive', 'list', '--json']):
        nothing = run(missing, *arguments)
        check('missing Documents folder: an empty listing', nothing.returncode == 0, repr(nothing))
    check('missing Documents folder: nothing created', os.listdir(parent) == [],
          repr(os.listdir(parent)))

with tempfile.TemporaryDirectory() as documents:
    for arguments in (['archive'], ['archive', 'show'], ['archive', 'list', '--xml']):
        wrong = run(documents, *arguments)
        check('usage error: ' + ' '.join(arguments),
              wrong.returncode != 0 and wrong.stderr.startswith('tralucent: '), repr(wrong))

# Export, then import into an empty Documents folder: the same listing and the same pictures.
with tempfile.TemporaryDirectory() as parent:
    source, copy, moved = (os.path.join(parent, name) for name in ('source', 'copy', 'moved'))
    os.makedirs(os.path.join(source, 'Memories'))
    subprocess.run([sys.executable, peer, 'write', os.path.join(source, 'memories.plist')],
                   check=True)
    uid = '00112233-4455-6677-8899-AABBCCDDEEFF'
    pictures = {f'{uid}.{uid}.png': png(4, 3), f'{uid}_t.{uid}_t.png': png(2, 1)}
    for name, data in pictures.items():
        with open(os.path.join(source, 'Memories', name), 'wb') as f:
            f.write(data)
    exported = run(source, 'archive', 'export', moved)
    check('export exit code', exported.returncode == 0, repr(exported))
    check('export: the listing and the pictures',
          sorted(os.listdir(moved)) == sorted(['archive.json', *pictures]), repr(os.listdir(moved)))
    listed = run(source, 'archive', 'list', '--json')
    with open(os.path.join(moved, 'archive.json'), encoding='utf-8') as f:
        check('export: archive.json is the --json listing', f.read() == listed.stdout)
    imported = run(copy, 'archive', 'import', moved)
    check('import exit code', imported.returncode == 0, repr(imported))
    again = run(copy, 'archive', 'list', '--json')
    check('round trip: the same listing', again.stdout == listed.stdout,
          again.stdout + listed.stdout)
    for name, data in pictures.items():
        with open(os.path.join(copy, 'Memories', name), 'rb') as f:
            check('round trip: picture ' + name, f.read() == data)
    twice = run(copy, 'archive', 'import', moved)
    check('importing again adds nothing',
          twice.returncode == 0 and run(copy, 'archive', 'list', '--json').stdout == listed.stdout
          and 'imported 0 of 3' in twice.stdout, repr(twice))

    # A folder that a running window holds is not saved into.
    import fcntl
    held = os.path.join(parent, 'held')
    os.makedirs(held)
    with open(os.path.join(held, 'tralucent.lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        refused = run(held, 'archive', 'import', moved)
    check('import into a held folder: refused',
          refused.returncode != 0 and 'another Tralucent' in refused.stderr
          and not os.path.exists(os.path.join(held, 'memories.plist')), repr(refused))

    # A listing that names pictures outside the folder by a crafted uid is no listing of ours.
    entries = json.loads(listed.stdout)
    entries[0]['uid'] = '../../escape'
    crafted = os.path.join(parent, 'crafted')
    os.makedirs(crafted)
    with open(os.path.join(crafted, 'archive.json'), 'w', encoding='utf-8') as f:
        json.dump(entries, f)
    bad = run(os.path.join(parent, 'fresh'), 'archive', 'import', crafted)
    check('import of a crafted listing: refused', bad.returncode != 0
          and 'entry 1' in bad.stderr, repr(bad))

sys.exit(1 if failures else 0)
