/*
 * Builds the whole page as one string from data the caller has already fetched; nothing here reads
 * the storage. renderPage writes the head with the fixed style sheet and the generated flag rules,
 * then the two player tables, then the servers. The classes f1 to f35 that flagStyles writes are
 * the ones topTable's spans refer to, so both take their limit from kFlags. Names, game types and
 * addresses go through escapeHtml where they are appended, while headings and numbers go in as
 * they are.
 */
#include "page.h"

#include <cstdio>

#include "clock.h"

namespace korvane::web {

// Looks at each input byte once and does not rescan its output, so the ampersands it writes are
// not escaped a second time. UTF-8 text passes through whole, because the five replaced characters
// are ASCII and no byte of a multibyte sequence equals one of them.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// The game's 35 flags drawn in CSS: five layouts times seven colour sets, flag n taking layout
// (n - 1) % 5 and colours (n - 1) / 5, as its pictures do.
constexpr const char* kFlagColours[7][3] = {
    {"#d52b1e", "#ffffff", "#0039a6"}, {"#009246", "#fcd116", "#ce1126"}, {"#000000", "#dd0000", "#ffce00"},
    {"#0057b7", "#ffd700", "#ffffff"}, {"#7b1f2f", "#f4f4f4", "#1e7b3a"}, {"#ff8c00", "#1a1a6e", "#66c2ff"},
    {"#5a2d82", "#00a3a1", "#f0e68c"}};
// Must stay at five times the number of rows in kFlagColours: a flag 36 would give (36 - 1) / 5 =
// 7 and read past the last row.
constexpr int kFlags = 35;

std::string flagStyles() {
    std::string css;
    for (int n = 1; n <= kFlags; ++n) {
        // Flag 8 gives i = 7, so it takes colour row 7 / 5 = 1 and layout 7 % 5 = 2, the cross.
        const int i = n - 1;
        const std::string a = kFlagColours[i / 5][0], b = kFlagColours[i / 5][1], d = kFlagColours[i / 5][2];
        std::string background;
        switch (i % 5) {
        case 0:  // three bands across
            // A stop position of 0 lies before the previous stop, and CSS raises it to that one.
            // Each colour therefore starts just where the last one ended, which gives hard edges
            // instead of a blend.
            background = "linear-gradient(to bottom," + a + " 0 33.4%," + b + " 0 66.7%," + d + " 0)";
            break;
        case 1:  // three bands down
            background = "linear-gradient(to right," + a + " 0 33.4%," + b + " 0 66.7%," + d + " 0)";
            break;
        case 2:  // an off-centre cross, outlined
            // CSS paints the first gradient of a list on top. The narrow bars in the third colour
            // come first and cover the middle of the wider bars in the second, whose edges remain
            // as the outline.
            background = "linear-gradient(to right,transparent 32%," + d + " 0 42%,transparent 0)," +
                         "linear-gradient(to bottom,transparent 44%," + d + " 0 56%,transparent 0)," +
                         "linear-gradient(to right,transparent 28%," + b + " 0 46%,transparent 0)," +
                         "linear-gradient(to bottom,transparent 38%," + b + " 0 62%,transparent 0)," + a;
            break;
        case 3:  // a disc on a field with a band at the hoist
            background = "radial-gradient(circle 6px at 58% 50%," + b + " 95%,transparent 100%)," +
                         "linear-gradient(to right," + d + " 0 20%," + a + " 0)";
            break;
        default:  // split on the diagonal with a saltire
            background = "linear-gradient(to top right,transparent 46%," + d + " 0 54%,transparent 0)," +
                         "linear-gradient(to bottom right,transparent 46%," + d + " 0 54%,transparent 0)," +
                         "linear-gradient(to bottom right," + a + " 50%," + b + " 0)";
            break;
        }
        css += ".f" + std::to_string(n) + "{background:" + background + "}\n";
    }
    return css;
}

constexpr const char* kStyle = R"css(
:root{color-scheme:light}
body{margin:0;font:16px/1.4 "DejaVu Sans",system-ui,sans-serif;background:#f2f0eb;color:#1d1d1f}
header{background:#1d2a3a;color:#fff;padding:18px 28px}
header h1{margin:0;font-size:28px;letter-spacing:.04em}
header p{margin:4px 0 0;color:#c9d3de;font-size:14px}
main{display:flex;flex-wrap:wrap;gap:24px;padding:24px 28px}
section{background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.15);padding:14px 18px;flex:1 1 300px}
h2{margin:0 0 10px;font-size:19px;color:#1d2a3a}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:5px 8px;border-bottom:1px solid #e4e1da}
th{font-size:13px;color:#5a5a5f;font-weight:600}
th.n{text-align:right}
td.n{text-align:right;font-variant-numeric:tabular-nums}
td.rank{color:#7a7a80;width:2em}
.name{overflow-wrap:anywhere}
.flag{display:inline-block;width:32px;height:20px;vertical-align:middle;border:1px solid rgba(0,0,0,.35);box-sizing:border-box}
.none{color:#8a8a90}
section.servers{flex-basis:100%}
)css";

// The rank is the position in the list, so rows must arrive already sorted, and players with equal
// kills still get different numbers. The title is appended unescaped and has to be valid HTML
// text.
void topTable(std::string& html, const char* title, const std::vector<RankedPlayer>& rows) {
    html += "<section><h2>";
    html += title;
    html += "</h2>\n";
    if (rows.empty()) {
        html += "<p class=\"none\">No kills yet.</p></section>\n";
        return;
    }
    html += "<table><thead><tr><th>#</th><th>Flag</th><th>Player</th><th class=\"n\">Kills</th></tr></thead><tbody>\n";
    int rank = 0;
    for (const RankedPlayer& p : rows) {
        html += "<tr><td class=\"rank\">" + std::to_string(++rank) + "</td><td>";
        // A flag outside the drawn range, 0 included, has no style rule, so its cell stays empty.
        if (p.flag >= 1 && p.flag <= kFlags)
            html += "<span class=\"flag f" + std::to_string(p.flag) + "\" title=\"Flag " +
                    std::to_string(p.flag) + "\"></span>";
        html += "</td><td class=\"name\">" + escapeHtml(p.name) + "</td><td class=\"n\">" +
                std::to_string(p.kills) + "</td></tr>\n";
    }
    html += "</tbody></table></section>\n";
}

}  // namespace

std::string renderPage(const PageData& data) {
    char stamp[32];
    // Ten characters of date, one separator and five of time to the minute make the 16 kept here.
    // The separator at index 10 then becomes a space, which needs a string of its own rather than
    // a view.
    std::string shown(formatUtc(data.nowMs, stamp).substr(0, 16));
    shown[10] = ' ';
    std::string html;
    html.reserve(16384);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Korvane: top players and servers</title>\n<style>";
    html += kStyle;
    html += flagStyles();
    html += "</style></head><body>\n<header><h1>Korvane</h1><p>Top players and running servers, ";
    html += shown;
    html += " UTC</p></header>\n<main>\n";
    topTable(html, "This month", data.monthly);
    topTable(html, "All time", data.allTime);
    html += "<section class=\"servers\"><h2>Servers</h2>\n";
    if (data.servers.empty()) {
        html += "<p class=\"none\">No server is running right now.</p>";
    } else {
        html += "<table><thead><tr><th>Server</th><th>Game</th><th class=\"n\">Players</th><th>Address</th></tr></thead><tbody>\n";
        for (const ServerRecord& s : data.servers) {
            const ServerRegistration& g = s.registration;
            html += "<tr><td class=\"name\">" + escapeHtml(g.name) + "</td><td>" + escapeHtml(g.gameType) +
                    "</td><td class=\"n\">" + std::to_string(s.players) + " / " + std::to_string(g.maxPlayers) +
                    "</td><td>" + escapeHtml(g.address) + ":" + std::to_string(g.port) + "</td></tr>\n";
        }
        html += "</tbody></table>";
    }
    html += "</section>\n</main></body></html>\n";
    return html;
}

}  // namespace korvane::web
