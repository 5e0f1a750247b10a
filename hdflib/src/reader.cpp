// reader: to be written
