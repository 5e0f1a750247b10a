// export: to be written
