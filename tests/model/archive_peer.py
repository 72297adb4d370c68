"""The independent side of the archive tests: Python's own plistlib.

  archive_peer.py read PATH    checks the keyed-archive layout, prints the jobs as JSON
  archive_peer.py write PATH   writes three jobs laid out as the phone's keyed archiver does
"""
import datetime
import json
import plistlib
import sys

REFERENCE = datetime.datetime(2001, 1, 1)


def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    assert data.startswith(b'bplist00'), 'not a binary property list'
    archive = plistlib.loads(data, fmt=plistlib.FMT_BINARY)
    assert archive['$archiver'] == 'NSKeyedArchiver', archive['$archiver']
    assert archive['$version'] == 100000, archive['$version']
    objects = archive['$objects']
    assert objects[0] == '$null', objects[0]
    assert list(archive['$top'].keys()) == ['Memories'], archive['$top']

    def at(uid):
        assert isinstance(uid, plistlib.UID), uid
        return objects[uid.data]

    def class_of(record):
        cls = at(record['$class'])
        return cls['$classname'], cls['$classes']

    def value(uid):
        return None if uid.data == 0 else at(uid)

    array = at(archive['$top']['Memories'])
    assert class_of(array) == ('NSMutableArray', ['NSMutableArray', 'NSArray', 'NSObject']), class_of(array)
    jobs = []
    for reference in array['NS.objects']:
        record = at(reference)
        assert class_of(record) == ('TranslateJob', ['TranslateJob', 'NSObject']), class_of(record)
        keys = [k for k in record.keys() if k != '$class']
        date = value(record['Date'])
        if date is not None:
            assert class_of(date) == ('NSDate', ['NSDate', 'NSObject']), class_of(date)
            assert isinstance(date['NS.time'], float)
        status = record['Status']
        assert isinstance(status, int)
        jobs.append({
            'keys': keys,
            'uid': value(record['UID']) if 'UID' in record else None,
            'status': status,
            'time': None if date is None else date['NS.time'],
            'source': value(record['SourceLanguageId']),
            'target': value(record['TargetLanguageId']),
            'original': value(record['OriginalText']),
            'translated': value(record['TranslatedText']),
        })
    print(json.dumps(jobs, ensure_ascii=False))


def write(path):
    UID = plistlib.UID
    objects = ['$null']

    def add(obj):
        objects.append(obj)
        return UID(len(objects) - 1)

    array = {'NS.objects': []}
    array_uid = add(array)
    job_class = None
    date_class = None
    jobs = [
        ('00112233-4455-6677-8899-AABBCCDDEEFF', 2, 300000000.25, 'en', 'fr', 'Good morning', 'Bonjour'),
        (None, 1, 320000000.5, 'es', 'en', 'Buenos d\u00edas, se\u00f1or', None),
        (None, 2, 330000000.0, 'zh-TW', 'en', '\u4f60\u597d', 'Hello'),
    ]
    for uid_text, status, time, source, target, original, translated in jobs:
        record = {}
        record_uid = add(record)
        array['NS.objects'].append(record_uid)
        if uid_text:
            record['UID'] = add(uid_text)
        record['Status'] = status
        date = {'NS.time': time}
        record['Date'] = add(date)
        if date_class is None:
            date_class = add({'$classname': 'NSDate', '$classes': ['NSDate', 'NSObject']})
        date['$class'] = date_class
        record['SourceLanguageId'] = add(source)
        record['TargetLanguageId'] = add(target)
        record['OriginalText'] = add(original)
        record['TranslatedText'] = add(translated) if translated is not None else UID(0)
        if job_class is None:
            job_class = add({'$classname': 'TranslateJob', '$classes': ['TranslateJob', 'NSObject']})
        record['$class'] = job_class
    array['$class'] = add({'$classname': 'NSMutableArray',
                           '$classes': ['NSMutableArray', 'NSArray', 'NSObject']})
    archive = {'$version': 100000, '$archiver': 'NSKeyedArchiver',
               '$top': {'Memories': array_uid}, '$objects': objects}
    with open(path, 'wb') as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)


if __name__ == '__main__':
    {'read': read, 'write': write}[sys.argv[1]](sys.argv[2])
