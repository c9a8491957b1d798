# Lists every UART of a board with its base address, then changes one and
# saves the board, keeping its include elements.
import sys

import targetdb


def main(argv):
    board = argv[1] if len(argv) > 1 else "Default.xml"
    with targetdb.Database() as db:
        try:
            db.load(board)
        except targetdb.LoadError as e:
            print(e, file=sys.stderr)
            return 1
        for node in db.find("peripheral"):
            if node.get("name") == "UART":
                print(f"{node.address} at {node['base']}")
        db.get("soc:soc0/peripheral:uart1").set("baudrate", "921600")
        if len(argv) > 2:
            try:
                db.save(argv[2], keep_includes=True)
            except OSError as e:
                print(e, file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
