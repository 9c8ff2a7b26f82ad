#!/usr/bin/env python3
"""The release files as a user downloads them, without Wine: their names
and versions, the archive, the checksums, the Debian package, the
signatures. One case per invocation:

    dist_test.py --releases DIR --root SOURCE_TREE CASE
    dist_test.py --list

DIR is what tests/release/make-releases wrote (see install_test.py).
"""
import glob
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

from install_test import file_version, pe_machine
import harness
from harness import Failure, check


def project_version(root):
    """The one version: CMake's project(... VERSION ...)."""
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(Quindle3D VERSION (\d+\.\d+\.\d+) ", f.read(), re.M)
    check(m, "no project(Quindle3D VERSION ...) in CMakeLists.txt")
    return m.group(1)


def run(*argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def release_files(dist, version, arch):
    return {
        "setup": os.path.join(dist, "quindle3d-%s-setup.exe" % version),
        "zip": os.path.join(dist, "quindle3d-%s-windows.zip" % version),
        "deb": os.path.join(dist, "quindle3d_%s_%s.deb" % (version, arch)),
        "sums": os.path.join(dist, "SHA256SUMS"),
    }


def deb_arch():
    return run("dpkg", "--print-architecture").stdout.strip()


ARCHIVE = ["win32/quindle3d.scr", "win64/quindle3d.scr", "README.txt", "CHANGELOG.md"]


def case_versions(o):
    """Every place that shows the version shows the project's."""
    version = project_version(o.root)
    files = release_files(o.dist, version, deb_arch())
    check(sorted(os.listdir(o.dist)) == sorted(os.path.basename(p) for p in files.values()),
          "dist/ holds %s, not the release files of %s" % (sorted(os.listdir(o.dist)), version))
    check(file_version(files["setup"]) == version + ".0",
          "the installer's version resource says %s" % file_version(files["setup"]))
    with zipfile.ZipFile(files["zip"]) as z, tempfile.TemporaryDirectory() as tmp:
        z.extractall(tmp)
        for bits, machine in ((32, 0x14C), (64, 0x8664)):
            scr = os.path.join(tmp, "win%d" % bits, "quindle3d.scr")
            check(file_version(scr) == version + ".0",
                  "the %d-bit saver's version resource says %s" % (bits, file_version(scr)))
            check(pe_machine(scr) == machine, "win%d/quindle3d.scr is not a %d-bit program" % (bits, bits))
        with open(os.path.join(tmp, "CHANGELOG.md")) as f:
            newest = re.search(r"^## (\S+)", f.read(), re.M)
        check(newest and newest.group(1) == version,
              "the changelog's newest entry is %s, not %s" % (newest and newest.group(1), version))
        with open(os.path.join(tmp, "README.txt"), newline="") as f:
            readme = f.read()
        check(("quindle3d-%s-setup.exe" % version) in readme, "README.txt names another setup program")
        check("\r\n" in readme and "\n" not in readme.replace("\r\n", ""), "README.txt has no Windows line ends")
    deb_version = run("dpkg-deb", "-f", files["deb"], "Version").stdout.strip()
    check(re.fullmatch(re.escape(version) + r"-\d+", deb_version), "the package's version is %s" % deb_version)
    for program, name in (("linux/quindle3d", "quindle3d"), ("tools/quindle-grow", "quindle-grow")):
        out = run(os.path.join(o.root, "build", "native", program), "--version").stdout
        check(out.startswith("%s %s " % (name, version)), "%s --version says %r" % (name, out))


def case_archive(o):
    """The archive holds the four files and the two savers as built; the
    checksums list every release file and hold, in each release folder."""
    version = project_version(o.root)
    files = release_files(o.dist, version, deb_arch())
    with zipfile.ZipFile(files["zip"]) as z:
        check(sorted(z.namelist()) == sorted(ARCHIVE), "the archive holds %s" % z.namelist())
        for bits in (32, 64):
            with open(os.path.join(o.root, "build", "win%d" % bits, "host", "quindle3d.scr"), "rb") as f:
                check(z.read("win%d/quindle3d.scr" % bits) == f.read(),
                      "win%d/quindle3d.scr is not the saver of build/win%d" % (bits, bits))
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


def case_package(o):
    """The Debian package of the release: its files, its dependencies, and
    lintian (tests/linux/package_test.sh)."""
    version = project_version(o.root)
    deb = release_files(o.dist, version, deb_arch())["deb"]
    result = subprocess.run(["sh", os.path.join(o.root, "tests", "linux", "package_test.sh"), deb],
                            env=dict(os.environ, VERSION=version), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    print(result.stdout, end="")
    check(result.returncode == 0, "the package test fails")


def verify(path, cert):
    return run("osslsigncode", "verify", "-CAfile", cert, "-in", path)


def case_signing(o):
    """The signed releases' installer and both savers verify against the
    test's certificate (the password from a file and from the
    environment), and not against another one; the unsigned release's do
    not verify, and its last lines say it is unsigned."""
    version = project_version(o.root)
    cert = os.path.join(o.releases, "cert.pem")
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
                else:
                    check(result.returncode != 0, "%s of the unsigned release verifies" % name)
    with open(os.path.join(o.releases, "release.log")) as f:
        last = f.read().strip().splitlines()[-2:]
    check(any(line.startswith("UNSIGNED") for line in last),
          "the unsigned release's last lines do not say it is unsigned: %s" % last)
    for log in ("release-signed.log", "release-signed-env.log"):
        with open(os.path.join(o.releases, log)) as f:
            text = f.read()
        check("UNSIGNED" not in text and "Signed" in text.strip().splitlines()[-1],
              "%s does not end saying the release is signed" % log)
        with open(os.path.join(o.releases, "password")) as f:
            check(f.read() not in text, "%s shows the password" % log)


CASES = {
    "versions": case_versions,
    "archive": case_archive,
    "package": case_package,
    "signing": case_signing,
}


def main():
    o = harness.case_options(CASES, "dist_test", __doc__, ["--releases", "--root"], wine_session=False)
    if o is None:
        return 0
    o.dist = os.path.join(o.releases, "dist")
    o.signed = os.path.join(o.releases, "dist-signed")
    o.signed_env = os.path.join(o.releases, "dist-signed-env")
    try:
        CASES[o.case](o)
    except Failure as e:
        print("FAIL %s: %s" % (o.case, e))
        return 1
    print("PASS %s" % o.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
