# The two folders the listing is measured on, made under "$1": small, 500
# wave files alone; big, the same share of wave files among 100,000 entries
# of the kinds a project folder holds. Sourced by run.sh and listing.sh.
make_listing_folders() {
  mkdir "$1/small" "$1/big"
  ( cd "$1/small" && for i in $(seq 1000 1499); do : > "WAVE$i.H"; done )
  ( cd "$1/big"
    for i in $(seq 0 99999); do
      if [ $((i % 200)) = 0 ]; then echo "w$i.h"
      else case $((i % 3)) in 0) echo "f$i.wav";; 1) echo "f$i.txt";; 2) echo "f$i.hpp";; esac
      fi
    done | xargs touch )
}
