/*
 * Installs a bash script that imitates exiftool's stay-open protocol, and picks how it answers.
 * The script collects argument lines from standard input. On each "-execute<n>" line it answers by
 * mode, then ends its output with "{ready<n>}" on standard output and, unless the mode turns it
 * off, on standard error. Writes log tab-separated name/value pairs to "written" beside the
 * script, and later -php reads add those pairs to the answer. install writes the script and calls
 * setMode with an empty mode; setMode then switches modes between commands.
 */
#include "FakeExifTool.h"

#include <QFile>
#include <QFileInfo>

namespace fakeexiftool {

namespace {

// When the mode file is missing or empty, the mode is the first argument's base name up to its
// first dot: "/tmp/split.part.jpg" gives "split". In "late" mode, 10# keeps a zero-padded counter
// from being read as octal, so n "00012" gives a stale marker "{ready00011}". "-stay_open"
// followed by "false" ends the script with status 0 unless "ignore-quit" was passed.
const char kScript[] = R"SH(#!/bin/bash
here=$(dirname -- "$0")
ignore_quit=0
[ "$1" = "ignore-quit" ] && ignore_quit=1
args=()
previous=
while IFS= read -r line; do
  if [ "$previous" = "-stay_open" ] && [ "$line" = "false" ] && [ $ignore_quit = 0 ]; then exit 0; fi
  previous=$line
  case "$line" in
  -execute*)
    n=${line#-execute}
    mode=
    [ -s "$here/mode" ] && mode=$(cat "$here/mode")
    if [ -z "$mode" ]; then mode=$(basename -- "${args[0]}"); mode=${mode%%.*}; fi
    isread=0
    for a in "${args[@]}"; do [ "$a" = "-php" ] && isread=1; done
    errmarker=1
    case "$mode" in
    split) printf 'part\n{rea'; sleep 0.3; printf 'dy%s}\n' "$n" ;;
    late) printf 'stale\n{ready%05d}\nfresh\n{ready%s}\n' $((10#$n - 1)) "$n"
          printf 'stale error\n{ready%05d}\n' $((10#$n - 1)) >&2 ;;
    nolf) printf 'abc{ready%s}\n' "$n" ;;
    crlf) printf 'line\r\n{ready%s}\r\n' "$n"; printf '{ready%s}\r\n' "$n" >&2; errmarker=0 ;;
    slow) sleep 30 ;;
    die) exit 3 ;;
    nostderr) printf 'out\n{ready%s}\n' "$n"; errmarker=0 ;;
    echo) printf '%s\n' "${args[@]}"; printf '{ready%s}\n' "$n" ;;
    *)
      if [ $isread = 1 ]; then
        printf 'Array(Array(\n  "SourceFile" => "%s",\n  "File:System:Other::FileName" => Array(\n    "desc" => "File Name",\n    "id" => "FileName",\n    "val" => "fake"\n  ),\n  "EXIF:IFD0:Author::Artist" => Array(\n    "desc" => "Artist",\n    "id" => 315,\n    "val" => "Fake"\n  ),\n  "XMP:XMP-tiff:Author::Artist" => Array(\n    "desc" => "Artist",\n    "id" => "Artist",\n    "val" => "Fake XMP"\n  )' "${args[0]}"
        # Then what writes set, the last value of a name winning and an empty one deleting.
        [ -f "$here/written" ] && awk -F '\t' '{ if ($2 == "") delete v[$1]; else { if (!($1 in v)) o[++n] = $1; v[$1] = $2 } }
          END { for (i = 1; i <= n; i++) if (o[i] in v) { g1 = "IFD0"; g0 = "EXIF"; t = o[i]
                  if (index(t, ":")) { g1 = substr(t, 1, index(t, ":") - 1); t = substr(t, index(t, ":") + 1); g0 = g1 }
                  if (g0 ~ /^XMP/) g0 = "XMP"
                  printf ",\n  \"%s:%s:Other::%s\" => Array(\n    \"desc\" => \"%s\",\n    \"val\" => \"%s\"\n  )", g0, g1, t, t, v[o[i]] } }' "$here/written"
        printf '\n));\n'
      else
        record() {
          for a in "${args[@]:1}"; do
            case "$a" in -IPTCDigest*|-codedcharacterset=*) ;; -*=*) a=${a#-}; printf '%s\t%s\n' "${a%%=*}" "${a#*=}" >> "$here/written" ;; esac
          done
        }
        case "$mode" in
        error) printf 'Error: Fake failure\n' >&2
               printf '    0 image files updated\n    1 files weren'"'"'t updated due to errors\n' ;;
        warning) printf 'Warning: Fake warning\n' >&2; printf 'X' >> "${args[0]}"; record
                 printf '    1 image files updated\n' ;;
        unchanged) printf 'Warning: [minor] Ignored empty rdf:Seq list for dc:creator - %s\n' "${args[0]}" >&2
                   printf '    1 image files unchanged\n' ;;
        lossy) printf 'Warning: [Minor] IPTC:By-line exceeds length limit (truncated) - %s\n' "${args[0]}" >&2
               printf 'X' >> "${args[0]}"; record; printf '    1 image files updated\n' ;;
        silent) ;;
        *) printf 'X' >> "${args[0]}"; record; printf '    1 image files updated\n' ;;
        esac
      fi
      printf '{ready%s}\n' "$n" ;;
    esac
    [ $errmarker = 1 ] && printf '{ready%s}\n' "$n" >&2
    args=()
    ;;
  -echo4|\{ready*) ;;
  *) args+=("$line") ;;
  esac
done
)SH";

} // namespace

QString install(const QString &folder)
{
    const QString path = folder + QStringLiteral("/fake-exiftool");
    QFile file(path);
    // Returns an empty path when the file cannot be opened, so callers can test isEmpty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(kScript);
    file.close();
    // The owner needs the execute bit, or the script cannot be started as a program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Each install starts with an empty mode file and no "written" log, so modes come from file
    // names.
    setMode(path, QString());
    return path;
}

void setMode(const QString &scriptPath, const QString &mode)
{
    // With "written" gone, later read answers hold only the three fixed entries until new writes
    // are recorded.
    QFile::remove(QFileInfo(scriptPath).absolutePath() + QStringLiteral("/written"));
    // An empty mode writes an empty file, which the script's -s test treats as absent. If this
    // open fails, the mode file from before stays in force.
    QFile file(QFileInfo(scriptPath).absolutePath() + QStringLiteral("/mode"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(mode.toUtf8());
}

} // namespace fakeexiftool
