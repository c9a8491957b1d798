# Renders the driver's plot.dat as two clustered bar charts.
#   gnuplot -e "datafile='results/plot.dat'; outfile='performance.png'; subtitle='...'" performance.gp
if (!exists("datafile")) datafile = "plot.dat"
if (!exists("outfile")) outfile = "performance.png"
if (!exists("subtitle")) subtitle = ""

set terminal pngcairo size 1500,1000 font "DejaVu Sans,10"
set output outfile
set termoption noenhanced
set datafile missing "NaN"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set logscale y
set key outside right top vertical
set xtics rotate by -25 scale 0 nomirror
set linetype 1 lc rgb "#d62728"
set linetype 2 lc rgb "#1f77b4"
set linetype 3 lc rgb "#aec7e8"
set linetype 4 lc rgb "#ff7f0e"
set linetype 5 lc rgb "#2ca02c"
set linetype 6 lc rgb "#9467bd"

set multiplot layout 2,1 title "Loading a database: targetdb (ours) against what a user might pick instead\n".subtitle

set title "Median load time relative to a bare Xerces-C++ SAX parse (log scale; lower is faster)"
set ylabel "time / bare SAX"
set yrange [0.03:*]
plot for [i=2:7] datafile using i:xtic(1) title columnheader(i), \
     1.2 with lines dt 2 lw 1.5 lc rgb "#d62728" title "goal for ours: 1.2"

set title "Peak memory above the process's baseline, per MB of XML read (log scale; lower is smaller)"
set ylabel "peak MB / XML MB"
set yrange [0.001:*]
plot for [i=8:13] datafile using i:xtic(1) title columnheader(i)

unset multiplot
