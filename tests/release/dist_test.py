#!/usr/bin/env python3
"""The release files as a user downloads them, without Wine: their names
and versions, the archive, the checksums, the Debian package, the
signatures. One case per invocation:

    dist_test.py --releases DIR --root SOURCE_TREE CASE
    dist_test.py --list

DIR is what tests/release/make-releases wrote (see install_test.py and
make-releases itself): releases made from clean clones of the commit.
What the releases are compared with (the version, the changelog, the
build trees they were made from) is DIR/clone's, the clone that made
dist/; SOURCE_TREE gives the tests' own files.
"""
import calendar
import os
import re
import shutil
import subprocess
import struct
import sys
import tempfile
import time
import zipfile

from install_test import file_version, pe_machine, version_string
import harness
from harness import Failure, check


def project_version(root):
    """The one version: CMake's project(... VERSION ...)."""
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(Quindle3D VERSION (\d+\.\d+\.\d+) ", f.read(), re.M)
    check(m, "no project(Quindle3D VERSION ...) in CMakeLists.txt")
    return m.group(1)


def release_date(root, version):
    """The version's date: its CHANGELOG.md entry's."""
    with open(os.path.join(root, "CHANGELOG.md")) as f:
        m = re.search(r"^## %s \((\d{4}-\d\d-\d\d)\)$" % re.escape(version), f.read(), re.M)
    check(m, "CHANGELOG.md has no entry for %s" % version)
    return m.group(1)


def check_released_changelog(name, text, tree, version, date):
    """A shipped changelog is CHANGELOG.md's heading (the lines above its
    first section) and, from the version's entry down, every entry as it
    is; the sections above the entry (Unreleased) stay out."""
    with open(os.path.join(tree, "CHANGELOG.md")) as f:
        source = f.read().splitlines(keepends=True)
    first = next(i for i, line in enumerate(source) if line.startswith("## "))
    entry = source.index("## %s (%s)\n" % (version, date))
    want = "".join(source[:first] + source[entry:])
    sections = re.findall(r"^## .*$", text, re.M)
    check(sections[:1] == ["## %s (%s)" % (version, date)],
          "%s's first section is %s, not the entry of %s (%s)" % (name, sections[:1], version, date))
    check(text == want, "%s is not CHANGELOG.md's heading and its entries from %s down" % (name, version))


def run(*argv, **kwargs):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def pe_sections(data):
    """(the COFF header's symbol count, the section names) of a PE file.
    A name longer than eight characters ("/4") is read from the string
    table after the symbols."""
    offset, = struct.unpack_from("<I", data, 0x3C)
    sections, = struct.unpack_from("<H", data, offset + 6)
    symbol_table, symbols = struct.unpack_from("<II", data, offset + 12)
    optional, = struct.unpack_from("<H", data, offset + 20)
    table = offset + 24 + optional
    names = []
    for i in range(sections):
        name = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode()
        if name.startswith("/") and symbol_table:
            at = symbol_table + 18 * symbols + int(name[1:])
            name = data[at:data.index(b"\0", at)].decode()
        names.append(name)
    return symbols, names


def release_files(dist, version, arch):
    return {
        "setup": os.path.join(dist, "quindle3d-%s-setup.exe" % version),
        "zip": os.path.join(dist, "quindle3d-%s-windows.zip" % version),
        "deb": os.path.join(dist, "quindle3d_%s_%s.deb" % (version, arch)),
        "web": os.path.join(dist, "quindle3d-%s-web.zip" % version),
        "sums": os.path.join(dist, "SHA256SUMS"),
    }


def release_version_of(dist):
    name = [n for n in os.listdir(dist) if n.endswith("-setup.exe")]
    check(len(name) == 1, "no single setup program in %s" % dist)
    return re.match(r"quindle3d-(.*)-setup\.exe$", name[0]).group(1)


def deb_arch():
    return run("dpkg", "--print-architecture").stdout.strip()


ARCHIVE = ["win32/quindle3d.scr", "win64/quindle3d.scr", "README.txt", "CHANGELOG.txt"]


def case_versions(o):
    """Every place that shows the version shows the project's, and every
    place that shows a date shows its CHANGELOG entry's: the About box's
    line in both savers, the manual page, the Debian changelog. A release
    of a version without an entry (the older test release) says
    "unreleased", not another version's date."""
    version = project_version(o.tree)
    date = release_date(o.tree, version)
    files = release_files(o.dist, version, deb_arch())
    check(sorted(os.listdir(o.dist)) == sorted(os.path.basename(p) for p in files.values()),
          "dist/ holds %s, not the release files of %s" % (sorted(os.listdir(o.dist)), version))
    check(file_version(files["setup"]) == version + ".0",
          "the installer's version resource says %s" % file_version(files["setup"]))
    for name, value in (("FileDescription", "Quindle 3D Screen Saver Setup"),
                        ("OriginalFilename", "quindle3d-%s-setup.exe" % version),
                        ("LegalCopyright", "\u00a9 %s Tovra Software" % date[:4])):
        got = version_string(files["setup"], name)
        check(got == value, "the installer's version resource says %s %r, not %r" % (name, got, value))
    with zipfile.ZipFile(files["zip"]) as z, tempfile.TemporaryDirectory() as tmp:
        z.extractall(tmp)
        for bits, machine in ((32, 0x14C), (64, 0x8664)):
            scr = os.path.join(tmp, "win%d" % bits, "quindle3d.scr")
            check(file_version(scr) == version + ".0",
                  "the %d-bit saver's version resource says %s" % (bits, file_version(scr)))
            check(pe_machine(scr) == machine, "win%d/quindle3d.scr is not a %d-bit program" % (bits, bits))
            with open(scr, "rb") as f:
                check(("version %s (%s)" % (version, date)).encode() in f.read(),
                      "the %d-bit saver's About box does not say \"version %s (%s)\"" % (bits, version, date))
        for name in ("CHANGELOG.txt", "README.txt"):
            with open(os.path.join(tmp, name), newline="") as f:
                text = f.read()
            check("\r\n" in text and "\n" not in text.replace("\r\n", ""), "%s has no Windows line ends" % name)
            if name == "CHANGELOG.txt":
                check_released_changelog("CHANGELOG.txt", text.replace("\r\n", "\n"), o.tree, version, date)
            else:
                readme = text
        check(("quindle3d-%s-setup.exe" % version) in readme, "README.txt names another setup program")
        title, underline = readme.split("\r\n")[:2]
        check(underline == "=" * len(title), "README.txt's title is underlined by %d, not %d" % (len(underline), len(title)))
    old = release_files(o.old, release_version_of(o.old), deb_arch())
    with zipfile.ZipFile(old["zip"]) as z:
        line = ("version %s (unreleased)" % release_version_of(o.old)).encode()
        check(line in z.read("win64/quindle3d.scr"), "the older test release's saver does not say %r" % line)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["dpkg-deb", "-x", files["deb"], tmp], check=True)
        doc = os.path.join(tmp, "usr", "share")
        page = run("zcat", os.path.join(doc, "man", "man6", "quindle3d.6.gz")).stdout
        check(re.search(r'^\.TH QUINDLE3D 6 "%s" "quindle3d %s"' % (date, re.escape(version)), page, re.M),
              "the manual page's date is not %s: %s" % (date, page.splitlines()[:1]))
        check_released_changelog("the package's changelog.gz",
                                 run("zcat", os.path.join(doc, "doc", "quindle3d", "changelog.gz")).stdout,
                                 o.tree, version, date)
        changelog = run("zcat", os.path.join(doc, "doc", "quindle3d", "changelog.Debian.gz")).stdout
        day = time.strftime("%d %b %Y", time.strptime(date, "%Y-%m-%d"))
        check(day in changelog.splitlines()[-1] if changelog.strip() else False,
              "the Debian changelog's date is not %s: %r" % (day, changelog.strip().splitlines()[-1:]))
    deb_version = run("dpkg-deb", "-f", files["deb"], "Version").stdout.strip()
    check(re.fullmatch(re.escape(version) + r"-\d+", deb_version), "the package's version is %s" % deb_version)
    for program, name in (("linux/quindle3d", "quindle3d"), ("tools/quindle-grow", "quindle-grow")):
        out = run(os.path.join(o.tree, "build", "native", program), "--version").stdout
        check(out.startswith("%s %s " % (name, version)), "%s --version says %r" % (name, out))


def case_archive(o):
    """The archive holds the four files and the two savers as built, without
    their symbols and debugging sections (the build trees keep theirs); the
    checksums list every release file and hold, in each release folder."""
    version = project_version(o.tree)
    files = release_files(o.dist, version, deb_arch())
    with zipfile.ZipFile(files["zip"]) as z, tempfile.TemporaryDirectory() as tmp:
        check(sorted(z.namelist()) == sorted(ARCHIVE), "the archive holds %s" % z.namelist())
        for bits, strip in ((32, "i686-w64-mingw32-strip"), (64, "x86_64-w64-mingw32-strip")):
            shipped = z.read("win%d/quindle3d.scr" % bits)
            symbols, names = pe_sections(shipped)
            check(symbols == 0, "win%d/quindle3d.scr has %d symbols" % (bits, symbols))
            check(not any(n.startswith(".debug") for n in names),
                  "win%d/quindle3d.scr keeps debugging sections: %s" % (bits, names))
            built = os.path.join(o.tree, "build", "win%d" % bits, "host", "quindle3d.scr")
            with open(built, "rb") as f:
                check(pe_sections(f.read())[0] > 0, "build/win%d's saver has no symbols to strip" % bits)
            stripped = os.path.join(tmp, "win%d.scr" % bits)
            subprocess.run([strip, "-o", stripped, built], check=True, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
            with open(stripped, "rb") as f:
                ours = f.read()
            # The same bytes but for the PE header's time stamp, which
            # the release gives the commit's time, and so its checksum.
            offset, = struct.unpack_from("<I", ours, 0x3C)

            def masked(pe):
                stamp, checksum = offset + 8, offset + 24 + 64
                return pe[:stamp] + pe[stamp + 4:checksum] + pe[checksum + 4:]
            check(len(ours) == len(shipped) and masked(ours) == masked(shipped),
                  "win%d/quindle3d.scr is not the saver of build/win%d stripped" % (bits, bits))
    for dist in (o.dist, o.signed):
        with open(os.path.join(dist, "SHA256SUMS")) as f:
            listed = sorted(line.split()[1].lstrip("*") for line in f if line.strip())
        expected = sorted(n for n in os.listdir(dist) if n != "SHA256SUMS")
        check(listed == expected, "%s/SHA256SUMS lists %s, not %s" % (dist, listed, expected))
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        print(result.stdout, end="")
        check(result.returncode == 0, "sha256sum -c fails in %s" % dist)
    # A file changed after the sums were made is caught.
    with tempfile.TemporaryDirectory() as tmp:
        for name in os.listdir(o.dist):
            with open(os.path.join(o.dist, name), "rb") as src, open(os.path.join(tmp, name), "wb") as dst:
                dst.write(src.read())
        with open(os.path.join(tmp, os.path.basename(files["zip"])), "ab") as f:
            f.write(b"\0")
        bad = subprocess.run(["sha256sum", "-c", "--quiet", "SHA256SUMS"], cwd=tmp,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(bad.returncode != 0, "sha256sum -c accepts a changed archive")


def case_web(o):
    """The browser page's archive: the page's folder as scripts/web built it,
    in a folder of the release's name."""
    version = project_version(o.tree)
    files = release_files(o.dist, version, deb_arch())
    site = os.path.join(o.tree, "build", "web", "site")
    folder = "quindle3d-%s-web/" % version
    with zipfile.ZipFile(files["web"]) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(folder + n for n in os.listdir(site))
        check(names == want, "the page's archive holds %s, not %s" % (names, want))
        for name in ("index.html", "app.js", "quindle3d.js", "quindle3d.wasm", "quindle3d-file.js", "README.txt"):
            with open(os.path.join(site, name), "rb") as f:
                check(z.read(folder + name) == f.read(), "%s is not the page's %s" % (folder + name, name))


def case_package(o):
    """The Debian package of each release, made under umask 077 and 002:
    its files, its dependencies, and lintian (tests/linux/package_test.sh;
    lintian reports a folder that is not 0755)."""
    version = project_version(o.tree)
    for dist in (o.dist, o.again):
        deb = release_files(dist, version, deb_arch())["deb"]
        result = subprocess.run(["sh", os.path.join(o.root, "tests", "linux", "package_test.sh"), deb],
                                env=dict(os.environ, VERSION=version), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        print(result.stdout, end="")
        check(result.returncode == 0, "the package test fails for %s" % deb)


def case_reproducible(o):
    """Two releases of one commit, made seconds apart from two clean clones
    into two folders, one under umask 077 and one under 002, are the same
    bytes, file for file (every mode in them is the release's own); every
    time in them is the commit's."""
    names = sorted(os.listdir(o.dist))
    check(names == sorted(os.listdir(o.again)), "the two releases hold %s and %s" % (names, os.listdir(o.again)))
    differ = []
    for name in names:
        with open(os.path.join(o.dist, name), "rb") as a, open(os.path.join(o.again, name), "rb") as b:
            if a.read() != b.read():
                differ.append(name)
    check(not differ, "%s differ between two releases of one commit" % differ)
    epoch = int(run("git", "log", "-1", "--format=%ct", cwd=o.tree).stdout.strip())
    version = project_version(o.tree)
    with zipfile.ZipFile(release_files(o.dist, version, deb_arch())["zip"]) as z:
        for info in z.infolist():
            stamp = calendar.timegm(info.date_time + (0, 0, 0))  # the release writes it in UTC
            check(abs(stamp - epoch) <= 2, "%s in the archive is dated %s, not the commit's time"
                  % (info.filename, info.date_time))


def case_failed_release(o):
    """A signed release that cannot sign ends with one line saying what
    failed, and leaves the release it would have replaced as it was, with
    nothing of its own beside it: a wrong password (the line asks about
    it), and a time-stamping authority that cannot be reached (the line
    names it, and does not blame the password, which is right)."""
    with open(os.path.join(o.releases, "no-tsa-url")) as f:
        no_tsa = f.read().strip()
    for name, says, not_says in (("wrong-password", ["password"], ["time-stamping"]),
                                 ("no-tsa", ["time stamp", no_tsa], ["password right"])):
        with open(os.path.join(o.releases, "release-%s.status" % name)) as f:
            status = int(f.read())
        with open(os.path.join(o.releases, "release-%s.log" % name)) as f:
            lines = f.read().strip().splitlines()
        check(status == 1, "the failed release (%s) ended with %d, not 1" % (name, status))
        last = lines[-1] if lines else ""
        check(last.startswith("release: signing ") and all(w in last for w in says)
              and not any(w in last for w in not_says),
              "the failed release's (%s) last line does not say what failed: %r" % (name, last))
        check(sum(line.startswith("release: ") for line in lines) == 1,
              "more than one release: line (%s): %s" % (name, lines))
    kept = os.path.join(o.releases, "dist-kept")
    check(sorted(os.listdir(kept)) == sorted(os.listdir(o.dist)), "dist-kept holds %s" % os.listdir(kept))
    for name in os.listdir(o.dist):
        with open(os.path.join(o.dist, name), "rb") as a, open(os.path.join(kept, name), "rb") as b:
            check(a.read() == b.read(), "the failed release changed %s of the last good one" % name)
    left = [n for n in os.listdir(o.releases) if n.startswith(".dist-kept") or n.startswith("dist-kept.")]
    check(not left, "the failed release left %s beside it" % left)


def case_modes(o):
    """Every release folder and its files can be read by everyone (other
    users, a web server serving the folder), whatever the umask it was
    made under (dist/: 077), and the files in its archives have the same
    modes: 0644, folders 0755."""
    version = project_version(o.tree)
    for dist in (o.dist, o.again, o.signed, o.signed_env, o.old):
        mode = os.stat(dist).st_mode & 0o7777
        check(mode == 0o755, "%s has mode %o, not 755" % (dist, mode))
        for name in sorted(os.listdir(dist)):
            mode = os.stat(os.path.join(dist, name)).st_mode & 0o7777
            check(mode == 0o644, "%s/%s has mode %o, not 644" % (dist, name, mode))
    files = release_files(o.dist, version, deb_arch())
    for archive in (files["zip"], files["web"]):
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                mode = info.external_attr >> 16 & 0o7777
                check(mode == 0o644, "%s holds %s with mode %o, not 644" % (os.path.basename(archive),
                                                                           info.filename, mode))


def case_changelog_entry(o):
    """scripts/release refuses a version that has no CHANGELOG.md entry,
    before it builds anything (a tree of its own: the release script, the
    project's version and a changelog without that entry)."""
    version = project_version(o.tree)
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "scripts"))
        for name in ("scripts/release", "scripts/ensure-packages", "CMakeLists.txt"):
            shutil.copy2(os.path.join(o.root, name), os.path.join(tmp, name))
        with open(os.path.join(o.root, "CHANGELOG.md")) as f:
            text = f.read()
        with open(os.path.join(tmp, "CHANGELOG.md"), "w") as f:
            f.write(re.sub(r"^## %s \(" % re.escape(version), "## 0.0.1 (", text, flags=re.M))
        result = run(os.path.join(tmp, "scripts", "release"), "--out", os.path.join(tmp, "dist"))
        print(result.stdout, end="")
        check(result.returncode == 1, "a release without a changelog entry ended with %d" % result.returncode)
        check(result.stdout.strip().splitlines()[-1:] ==
              ['release: CHANGELOG.md has no entry for %s: add "## %s (YYYY-MM-DD)" with what changed'
               % (version, version)], "the refusal does not name the missing entry")
        check(not os.path.exists(os.path.join(tmp, "build")), "it configured a tree before refusing")


def verify(path, cert, *options):
    return run("osslsigncode", "verify", "-CAfile", cert, *options, "-in", path)


def case_signing(o):
    """The signed releases' installer and both savers verify against the
    test's certificate (the password from a file and from the
    environment), and not against another one; the unsigned release's do
    not verify, and its last lines say it is unsigned. The release signed
    with a time-stamping authority carries time stamps that verify, and
    its signatures still verify after the certificate has expired; the one
    signed without stops verifying then, and its last lines warn."""
    version = project_version(o.tree)
    cert = os.path.join(o.releases, "cert.pem")
    tsa_root = os.path.join(o.releases, "tsa", "tsa-ca.pem")
    expired = ["-time", str(int(time.time()) + 5 * 86400), "-TSA-CAfile", tsa_root]
    with tempfile.TemporaryDirectory() as tmp:
        other = os.path.join(tmp, "other.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        os.path.join(tmp, "key.pem"), "-out", other, "-days", "1", "-subj", "/CN=Someone else"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for dist, signed in ((o.signed, True), (o.signed_env, True), (o.dist, False)):
            files = release_files(dist, version, deb_arch())
            z = zipfile.ZipFile(files["zip"])
            z.extractall(tmp)
            for path in (files["setup"], os.path.join(tmp, "win32", "quindle3d.scr"),
                         os.path.join(tmp, "win64", "quindle3d.scr")):
                name = os.path.relpath(path, tmp) if path.startswith(tmp) else os.path.basename(path)
                result = verify(path, cert)
                if signed:
                    check(result.returncode == 0, "%s of %s does not verify:\n%s" % (name, dist, result.stdout))
                    check("Signature verification: ok" in result.stdout and "sha256" in result.stdout.lower(),
                          "%s of %s: no SHA-256 signature verified:\n%s" % (name, dist, result.stdout))
                    check(verify(path, other).returncode != 0, "%s of %s verifies against another certificate"
                          % (name, dist))
                    later = verify(path, cert, *expired)
                    if dist == o.signed:
                        stamped = verify(path, cert, "-TSA-CAfile", tsa_root).stdout
                        check("Timestamp Server Signature verification: ok" in stamped,
                              "%s of %s has no time stamp that verifies:\n%s" % (name, dist, stamped))
                        check(later.returncode == 0, "%s of %s does not verify once the certificate has expired:\n%s"
                              % (name, dist, later.stdout))
                    else:
                        check(later.returncode != 0, "%s of %s, without a time stamp, verifies after the "
                              "certificate has expired" % (name, dist))
                else:
                    check(result.returncode != 0, "%s of the unsigned release verifies" % name)
    with open(os.path.join(o.releases, "release.log")) as f:
        last = f.read().strip().splitlines()[-2:]
    check(any(line.startswith("UNSIGNED") for line in last),
          "the unsigned release's last lines do not say it is unsigned: %s" % last)
    for log, stamped in (("release-signed.log", True), ("release-signed-env.log", False)):
        with open(os.path.join(o.releases, log)) as f:
            text = f.read()
        last = text.strip().splitlines()[-3:]
        check("UNSIGNED" not in text and "Signed" in last[-1], "%s does not end saying the release is signed" % log)
        check(any(line.startswith("NO TIME STAMP") for line in last) != stamped,
              "%s: its last lines %s warn of no time stamp" % (log, "" if stamped else "do not"))
        with open(os.path.join(o.releases, "password")) as f:
            check(f.read() not in text, "%s shows the password" % log)


CASES = {
    "versions": case_versions,
    "archive": case_archive,
    "web": case_web,
    "package": case_package,
    "signing": case_signing,
    "reproducible": case_reproducible,
    "failed_release": case_failed_release,
    "modes": case_modes,
    "changelog_entry": case_changelog_entry,
}


def main():
    o = harness.case_options(CASES, "dist_test", __doc__, ["--releases", "--root"], wine_session=False)
    if o is None:
        return 0
    o.tree = os.path.join(o.releases, "clone")
    o.dist = os.path.join(o.releases, "dist")
    o.signed = os.path.join(o.releases, "dist-signed")
    o.signed_env = os.path.join(o.releases, "dist-signed-env")
    o.again = os.path.join(o.releases, "dist-again")
    o.old = os.path.join(o.releases, "dist-old")
    try:
        CASES[o.case](o)
    except Failure as e:
        print("FAIL %s: %s" % (o.case, e))
        return 1
    print("PASS %s" % o.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
