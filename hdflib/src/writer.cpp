// writer: to be written
